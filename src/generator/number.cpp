#include "generator/number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sembrani::generator {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  // The grammar is checked here by hand and the value left to from_chars, which is exact
  // (correctly rounded) but would also take "inf", "nan" and hex forms that we refuse.
  std::string normal;
  normal.reserve(text.size());
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') normal.push_back('-');
    ++i;
  }
  size_t int_digits = 0, frac_digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++int_digits) normal.push_back(text[i]);
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    normal.push_back('.');
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++frac_digits) normal.push_back(text[i]);
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normal.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal.push_back(text[i++]);
    size_t exp_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++exp_digits) normal.push_back(text[i]);
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0;
  auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

size_t leading_number_length(std::string_view text) {
  size_t n = 0;
  bool separator = false;
  for (char c : text) {
    if (is_digit(c)) {
      ++n;
    } else if ((c == ',' || c == '.') && n > 0 && !separator) {
      separator = true;
      ++n;
    } else {
      break;
    }
  }
  return n;
}

std::string shortest_decimal(double value) {
  if (value == 0) return "0";  // also for -0: "-0" would read as a negative target
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

}  // namespace sembrani::generator
