#include <gtest/gtest.h>

#include "util/text.h"

namespace sembrani {
namespace {

TEST(ToUpper, FullUnicodeMapping) {
  struct Case {
    std::string_view in, out;
  };
  for (auto [in, out] : {
           Case{" triwulan iii ", " TRIWULAN III "},
           Case{"straße", "STRASSE"},  // one letter becomes two
           Case{"école ǆ", "ÉCOLE Ǆ"},
           Case{"", ""},
       })
    EXPECT_EQ(to_upper(in), out) << in;
}

}  // namespace
}  // namespace sembrani
