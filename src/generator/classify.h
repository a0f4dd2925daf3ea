// What kind of post a civil servant holds, from the free texts of the profile: a job domain, a
// leadership level and the acting-post flag, and the short role label built from them. Pure:
// constant keyword tables searched in a fixed order, the first match winning.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace sembrani::generator {

inline constexpr std::uint8_t kLevelNone = 7;
inline constexpr std::uint8_t kDomainGeneral = 19;

struct ProfileClass {
  bool rangkap = false;             // acting, interim or concurrent post
  std::uint8_t level = kLevelNone;  // 0 head of office .. 6 head of a unit; 7 none
  std::uint8_t domain = kDomainGeneral;

  bool operator==(const ProfileClass&) const = default;
};

struct KeywordTable {
  std::uint8_t code;  // the domain or level it selects
  std::span<const char* const> keywords;
};

// The tables themselves are in classify_tables.h.
const char* domain_label(std::uint8_t domain);
// Empty for level 7.
const char* level_label(std::uint8_t level);

// The maximal runs of Unicode letters and digits of an already lower-cased text.
std::set<std::string> word_set(std::string_view lowered);
// A keyword without a blank and at most 5 bytes long must be a whole word; any other keyword
// matches anywhere in the text.
bool matches_any_keyword(std::string_view lowered, const std::set<std::string>& words,
                         std::span<const char* const> keywords);

ProfileClass classify_profile(std::string_view position, std::string_view text2,
                              std::string_view text3, std::string_view text4,
                              bool is_head_of_office);
std::string role_label(const ProfileClass& c);

}  // namespace sembrani::generator
