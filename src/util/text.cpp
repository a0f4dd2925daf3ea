/*
 * Trims, cuts, counts, case-maps and repairs UTF-8 text. The functions that work by character walk
 * the bytes with for_each_char and use its byte offsets, so a cut falls between characters. Full
 * case mapping goes through ICU's UTF-16 strings, while the ascii_ functions change single bytes
 * and leave the rest as it is.
 */
#include "util/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace sembrani {

std::string trim(std::string_view s) {
  size_t first = s.size(), last = 0;
  bool any = false;
  // first is set once and last moves with each character that is not blank: " a b " gives 1 and 4,
  // hence "a b". An invalid sequence counts as not blank and is kept.
  for_each_char(s, [&](size_t start, size_t end, UChar32 c) {
    if (c >= 0 && u_isUWhiteSpace(c)) return;
    if (!any) first = start;
    any = true;
    last = end;
  });
  if (!any) return {};
  return std::string(s.substr(first, last - first));
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string to_lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  // The root locale keeps the result the same on every machine; a Turkish default would turn "I"
  // into a dotless letter.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string to_upper(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for_each_char(s, [&](size_t, size_t, UChar32) { ++n; });
  return n;
}

std::string take_chars(std::string_view s, size_t n) {
  size_t count = 0, cut = s.size();
  bool done = false;
  // The walk cannot be stopped early, so done makes the remaining calls do nothing. For "añb" and
  // n = 2 the cut is at byte 3. A text of n characters or fewer is kept whole.
  for_each_char(s, [&](size_t start, size_t, UChar32) {
    if (done) return;
    if (count == n) {
      cut = start;
      done = true;
      return;
    }
    ++count;
  });
  return std::string(s.substr(0, cut));
}

std::string collapse_whitespace(std::string_view s) {
  std::string lower = to_lower(s);
  std::string out;
  out.reserve(lower.size());
  bool pending_blank = false;
  for_each_char(lower, [&](size_t start, size_t end, UChar32 c) {
    if (c >= 0 && u_isUWhiteSpace(c)) {
      // A blank is only noted, and written when another character follows, so leading and trailing
      // runs vanish: "  A \t B " gives "a b".
      pending_blank = !out.empty();
      return;
    }
    if (pending_blank) out.push_back(' ');
    pending_blank = false;
    out.append(lower, start, end - start);
  });
  return out;
}

bool is_valid_utf8(std::string_view s) {
  bool ok = true;
  for_each_char(s, [&](size_t, size_t, UChar32 c) {
    if (c < 0) ok = false;
  });
  return ok;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for_each_char(s, [&](size_t start, size_t end, UChar32 c) {
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(s.substr(start, end - start));
  });
  return out;
}

}  // namespace sembrani
