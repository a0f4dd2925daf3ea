// The one reader of numbers written by people or by e-Kinerja: targets ("12,5"), realisation
// targets and the like. Strict on purpose: a text either is one number in plain decimal notation
// or it is none, so "12 Dokumen", "0x10", "inf" or "1.000.000" never turn into a figure by
// accident. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sembrani::generator {

// Optional "+" or "-", then digits with at most one decimal separator (digits on at least one
// side of it: ".5" and "5." are numbers), then an optional exponent ("e" or "E", optional sign,
// at least one digit). "," counts as the decimal separator exactly like "." (e-Kinerja users
// write "12,5"), so a thousands grouping such as "1.000.000" has two separators and is no
// number, while "1.000" reads as one. Nothing else is allowed: no blank anywhere (callers that
// accept blanks around the number trim first), no unit, no "inf"/"nan", no hex. A value that a
// double cannot hold (beyond its range either way, "1e400" or "1e-400") is none as well, so every
// result is finite; every caller treats none and a figure not above 0 alike.
std::optional<double> parse_decimal(std::string_view text);

// The length in bytes of the number a target text starts with: digits, and at most one "," or
// "." after the first digit ("12,5 %" -> 4, "1.000.000" -> 5, ".5" -> 0). Only ASCII digits
// count.
size_t leading_number_length(std::string_view text);

// The shortest decimal text that reads back to the same double, never with an exponent and
// without a fraction when the value is whole: 12 -> "12", 2.5 -> "2.5", 1e20 ->
// "100000000000000000000".
std::string shortest_decimal(double value);

}  // namespace sembrani::generator
