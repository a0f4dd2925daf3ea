// The one strict number reader: what counts as a number and what does not. Every caller turns
// "none" into its own default, so a text wrongly read as a number changes a user's figures.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "generator/number.h"

namespace sembrani::generator {
namespace {

TEST(ParseDecimal, ReadsPlainDecimalNotationOnly) {
  struct Case {
    std::string_view in;
    std::optional<double> out;
  };
  const Case cases[] = {
      {"12", 12},
      {"007", 7},
      {"12.5", 12.5},
      {"12,5", 12.5},  // the Indonesian decimal comma
      {".5", 0.5},
      {",5", 0.5},
      {"5.", 5},
      {"+1", 1},
      {"-5", -5},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-1", 0.25},
      {"1.000", 1},  // read as a decimal point: "one thousand" written with a dot is 1 here
      {"1.000.000", std::nullopt},
      {"1,000,5", std::nullopt},
      {"1.000,5", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1 000", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"-.", std::nullopt},
      {"+-1", std::nullopt},
      {"e3", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"inf", std::nullopt},
      {"-inf", std::nullopt},
      {"infinity", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"0x10", std::nullopt},
      {"12 Dokumen", std::nullopt},
      {"12%", std::nullopt},
      {"1e400", std::nullopt},
      {"\xd9\xa1\xd9\xa2", std::nullopt},  // Arabic-Indic digits
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.in), c.out) << "[" << c.in << "]";
}

TEST(LeadingNumberLength, DigitsWithAtMostOneSeparatorAfterTheFirstDigit) {
  struct Case {
    std::string_view in;
    size_t out;
  };
  const Case cases[] = {
      {"12 Dokumen", 2}, {"12,5 %", 4},     {"1.000.000 rupiah", 5},
      {"100.", 4},       {".5 laporan", 0}, {"Dokumen", 0},
      {"", 0},           {"5,,5", 2},       {"-3", 0},
      {"3e5 kali", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_number_length(c.in), c.out) << c.in;
}

TEST(ShortestDecimal, NoExponentAndNoFractionForWholeValues) {
  struct Case {
    double in;
    std::string_view out;
  };
  const Case cases[] = {
      {12, "12"},  {2.5, "2.5"},       {1, "1"}, {0.1, "0.1"}, {1e20, "100000000000000000000"},
      {-0.0, "0"}, {1e-7, "0.0000001"}};
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace sembrani::generator
