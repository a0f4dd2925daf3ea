/*
 * Replaces each code point outside a short ASCII set with an underscore, reading the text as
 * UTF-8.
 */
#include "skp/file_names.h"

#include <unicode/utf8.h>

#include "util/text.h"

namespace sembrani::skp {

std::string sanitize_file_name(std::string_view text, std::string_view fallback) {
  if (text.empty()) return std::string(fallback);
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past one whole code point and gives a negative c for ill-formed bytes, which
    // become "_" too.
    U8_NEXT(s, i, length, c);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    out += keep ? static_cast<char>(c) : '_';
  }
  return out;
}

}  // namespace sembrani::skp
