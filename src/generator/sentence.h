// The built-in writer of daily-activity sentences: an opening and a closing phrase, chosen by the
// employee's job domain or leadership level, around the activity's topic. Pure and
// deterministic: the caller's variant index is the only thing that varies the sentence, so a plan
// of many days spreads over the phrase tables without any random source. Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace sembrani::generator {

// What the sentence needs of the employee's classification (job domain 0..19, 19 general;
// leadership level 0..7, 7 none; acting or concurrent post). The same three values as the
// profile classification gives, so its result converts field by field.
struct SentenceProfile {
  bool rangkap = false;
  std::uint8_t level = 7;
  std::uint8_t domain = 19;
};

// The profile classification as the sentence calls it: position, unit, the activity's fallback
// text, its topic, the head-of-office flag. Passed in by the caller, so that the writer does not
// depend on how classification is built.
using Classifier = std::function<SentenceProfile(std::string_view position, std::string_view unit,
                                                 std::string_view fallback, std::string_view topic,
                                                 bool is_head_of_office)>;

struct PhrasePair {
  std::string_view opening;
  std::string_view closing;
};

inline constexpr std::uint8_t kDomainCount = 20;
inline constexpr std::uint8_t kGeneralDomain = 19;
inline constexpr std::uint8_t kNoLeadership = 7;
inline constexpr size_t kTopicMaxChars = 120;
inline constexpr size_t kSentenceMaxChars = 250;
inline constexpr const char* kFallbackTopic = "kegiatan pelayanan dan pelaksanaan tugas kedinasan";

// The phrase table of a job domain (0..19) and of a leadership level (0..6; empty for 7 and
// beyond, and for a domain beyond 19 the general table).
std::span<const PhrasePair> domain_phrases(std::uint8_t domain);
std::span<const PhrasePair> leadership_phrases(std::uint8_t level);

// The topic as it stands in the sentence: trimmed, trailing full stops gone, the fallback when
// nothing is left, one indicator-style prefix ("jumlah dokumen ", "terlaksananya ", ...) cut
// off, and at most kTopicMaxChars characters.
std::string sentence_topic(std::string_view topic, std::string_view fallback);

// The sentence for an already classified employee: "{opening} {topic} {closing}.", at most
// kSentenceMaxChars characters (a longer one ends in "...").
std::string compose_activity_text(const SentenceProfile& profile, std::string_view topic,
                                  std::string_view fallback, std::uint64_t variant);

// Classifies (position, unit, fallback, topic, flag) and composes. Never fails.
std::string generate_activity_text(const Classifier& classify, std::string_view topic,
                                   std::string_view fallback, std::string_view position,
                                   std::string_view unit, std::uint64_t variant,
                                   bool is_head_of_office);

}  // namespace sembrani::generator
