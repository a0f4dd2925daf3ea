// UTF-8 text helpers on ICU. Every function accepts any bytes; invalid sequences count as one
// replacement character each where characters are counted or changed.
#pragma once

#include <string>
#include <string_view>

namespace sembrani {

// Removes Unicode white space at both ends.
std::string trim(std::string_view s);
// Lower-cases A-Z only.
std::string ascii_lower(std::string_view s);
// Full Unicode lower-case mapping (locale independent).
std::string to_lower(std::string_view s);
// Number of characters (code points).
size_t char_count(std::string_view s);
// The first n characters.
std::string take_chars(std::string_view s, size_t n);
bool is_valid_utf8(std::string_view s);
// The text with every invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

}  // namespace sembrani
