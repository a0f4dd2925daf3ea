#include <gtest/gtest.h>

#include "util/json.h"

namespace sembrani {
namespace {

TEST(JsonTruthy, AcceptsOnlyTrueOneAndTheirTexts) {
  struct Case {
    const char* value;  // JSON text; nullptr for an absent value
    bool expected;
  };
  const Case cases[] = {
      {"true", true},
      {"1", true},
      {"\" TRUE \"", true},
      {"\"1\"", true},
      {"\"\\ttrue\\n\"", true},
      {"false", false},
      {"0", false},
      {"\"0\"", false},
      {"\"false\"", false},
      {"2", false},
      {"1.0", false},
      {"1.5", false},
      {"\"yes\"", false},
      {"\"on\"", false},
      {"null", false},
      {"[1]", false},
      {"{}", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    if (!c.value) {
      EXPECT_FALSE(json_truthy(nullptr));
      continue;
    }
    json v = json::parse(c.value);
    EXPECT_EQ(json_truthy(&v), c.expected) << c.value;
  }
}

TEST(JsonReaders, MemberOfTheWrongTypeCountsAsAbsent) {
  json obj = json::parse(R"({"s":"x","n":5,"f":1.5,"b":true,"o":{},"a":[],"z":null})");
  EXPECT_EQ(text_of(obj, "s"), "x");
  EXPECT_EQ(text_of(obj, "n"), std::nullopt);
  EXPECT_EQ(int_of(obj, "n"), 5);
  EXPECT_EQ(int_of(obj, "f"), std::nullopt);
  EXPECT_EQ(int_of(obj, "s"), std::nullopt);
  EXPECT_NE(obj_of(obj, "o"), nullptr);
  EXPECT_EQ(obj_of(obj, "a"), nullptr);
  EXPECT_NE(list_of(obj, "a"), nullptr);
  EXPECT_TRUE(has(obj, "z"));
  EXPECT_FALSE(has(json::array(), "s"));
  EXPECT_EQ(text_of(json("text"), "s"), std::nullopt);
}

TEST(JsonText, ObjectsAreWrittenInKeyOrderAndInvalidUtf8IsReplaced) {
  json obj = {{"b", 1}, {"a", 2}, {"ok", true}};
  EXPECT_EQ(dump_compact(obj), R"({"a":2,"b":1,"ok":true})");
  EXPECT_EQ(dump_compact(json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
  EXPECT_FALSE(parse_json("{} trailing"));
  EXPECT_FALSE(parse_json_detailed("").has_value());
}

}  // namespace
}  // namespace sembrani
