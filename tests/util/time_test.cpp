#include <gtest/gtest.h>

#include "util/time.h"

namespace sembrani {
namespace {

using namespace std::chrono;

TEST(Rfc3339, HasOneWidthSoTextOrderIsTimeOrder) {
  WallTime whole = sys_days{2026y / 12 / 31} + 9h + 4min + 5s;
  EXPECT_EQ(rfc3339(whole), "2026-12-31T09:04:05.000000+00:00");
  WallTime later = whole + 7us;
  EXPECT_EQ(rfc3339(later), "2026-12-31T09:04:05.000007+00:00");
  // A whole second and the moments just after it must sort in time order as texts.
  std::string a = rfc3339(whole), b = rfc3339(whole + 500ms), c = rfc3339(whole + 1s);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(a.size(), c.size());
}

TEST(Rfc3339, FromUnixSecondsKeepsToTheCalendarRange) {
  EXPECT_EQ(rfc3339_from_unix(0), "1970-01-01T00:00:00.000000+00:00");
  EXPECT_EQ(rfc3339_from_unix(-1), "1969-12-31T23:59:59.000000+00:00");
  EXPECT_EQ(rfc3339_from_unix(253402300800), std::nullopt);
}

TEST(DateText, ValidOnlyForRealCalendarDays) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (auto c : {Case{"2026-02-28", true}, Case{"2028-02-29", true}, Case{"2026-02-29", false},
                 Case{"2026-13-01", false}, Case{"2026-1-01", false}, Case{"2026-01-01x", false},
                 Case{"2026/01/01", false}, Case{"", false}})
    EXPECT_EQ(is_valid_date(c.text), c.valid) << c.text;
}

TEST(TimeTexts, DateClockAndStampOfOneMoment) {
  WallTime t = sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 600ms;
  EXPECT_EQ(utc_date(t), "2026-01-02");
  EXPECT_EQ(utc_hms(t), "03:04:05");
  EXPECT_EQ(utc_compact_stamp(t), "20260102_030405");
}

}  // namespace
}  // namespace sembrani
