// UTF-8 text helpers on ICU. Every function accepts any bytes; invalid sequences count as one
// replacement character each where characters are counted or changed.
#pragma once

#include <unicode/umachine.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sembrani {

// Calls f(start, end, code point) for each character, start and end its byte offsets; an invalid
// sequence gives a negative code point.
template <class F>
void for_each_char(std::string_view s, F&& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t len = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < len) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    f(static_cast<std::size_t>(start), static_cast<std::size_t>(i), c);
  }
}

// Removes Unicode white space at both ends.
std::string trim(std::string_view s);
// Lower-cases A-Z only.
std::string ascii_lower(std::string_view s);
// Equal but for the case of ASCII letters.
bool ascii_iequals(std::string_view a, std::string_view b);
// Full Unicode lower-case mapping (locale independent).
std::string to_lower(std::string_view s);
// Full Unicode upper-case mapping (locale independent): "straße" gives "STRASSE".
std::string to_upper(std::string_view s);
// Number of characters (code points).
size_t char_count(std::string_view s);
// The first n characters (never a part of one): the cut of every length limit of e-Kinerja.
std::string take_chars(std::string_view s, size_t n);
// Lower-cased (full Unicode mapping), split at every run of Unicode white space and joined with
// one blank: two texts that differ only in letter case or spacing give the same result.
std::string collapse_whitespace(std::string_view s);
bool is_valid_utf8(std::string_view s);
// The text with every invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

}  // namespace sembrani
