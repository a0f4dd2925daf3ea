#include <gtest/gtest.h>

#include "support/helpers.h"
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

// Copying or printing a tree recurses once per level: a text nested 100,000 deep (a few hundred
// kilobytes) would overflow the stack later, so the parse itself refuses it.
TEST(JsonText, EveryParseStopsAtTheDepthLimit) {
  using testing::nested_arrays;
  using testing::nested_objects;
  struct Case {
    const char* name;
    std::string text;
    bool read;
    bool too_deep;
  };
  // Levels that close count no more: 300 empty lists side by side are two levels deep.
  std::string siblings = "[[]";
  for (int i = 1; i < 300; ++i) siblings += ",[]";
  siblings += "]";
  const Case cases[] = {
      {"arrays at the limit", nested_arrays(kJsonDepthLimit), true, false},
      {"objects at the limit", nested_objects(kJsonDepthLimit), true, false},
      {"arrays one deeper", nested_arrays(kJsonDepthLimit + 1), false, true},
      {"objects one deeper", nested_objects(kJsonDepthLimit + 1), false, true},
      {"100,000 arrays", nested_arrays(100000), false, true},
      {"100,000 objects", nested_objects(100000), false, true},
      {"arrays and objects mixed", "{\"a\":" + nested_arrays(kJsonDepthLimit) + "}", false, true},
      {"deep, then cut short", std::string(100000, '['), false, true},
      {"cut short at the limit", std::string(kJsonDepthLimit, '['), false, false},
      {"more siblings than levels", siblings, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto detailed = parse_json_detailed(c.text);
    ASSERT_EQ(detailed.has_value(), c.read);
    EXPECT_EQ(parse_json(c.text).has_value(), c.read);
    if (c.read) {
      EXPECT_EQ(dump_compact(*detailed), c.text);
    } else {
      EXPECT_EQ(detailed.error().too_deep, c.too_deep);
      if (c.too_deep) {
        EXPECT_EQ(detailed.error().message, "nested deeper than 256 levels");
      }
    }
  }
}

}  // namespace
}  // namespace sembrani
