#include <gtest/gtest.h>

#include "util/text.h"

namespace sembrani {
namespace {

TEST(CollapseWhitespace, LowerCasesAndJoinsWordsWithOneBlank) {
  struct Case {
    std::string_view in, out;
  };
  for (auto [in, out] : {
           Case{"  HTTPS://Drive.Example/A  ", "https://drive.example/a"},
           Case{"a \t\n b", "a b"},
           Case{"\u00a0Satu\u3000DUA\u2003tiga\u00a0", "satu dua tiga"},  // NBSP, ideographic, em
           Case{"ÉCOLE İstanbul", "école i̇stanbul"},  // full mapping: İ gives i + dot above
           Case{" \t ", ""},
           Case{"", ""},
       })
    EXPECT_EQ(collapse_whitespace(in), out) << in;
}

TEST(TakeChars, CutsByCharactersNeverInsideOne) {
  EXPECT_EQ(take_chars("ééé", 2), "éé");
  EXPECT_EQ(take_chars("a😀b", 2), "a😀");
  EXPECT_EQ(take_chars("ab", 5), "ab");
  EXPECT_EQ(char_count("a😀é"), 3u);
}

}  // namespace
}  // namespace sembrani
