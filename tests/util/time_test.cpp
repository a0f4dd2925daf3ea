#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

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

// Expiry times come from tokens, so any number may arrive; the years past 2262 are where a
// nanosecond clock would overflow.
TEST(Rfc3339, FromUnixSecondsKeepsToTheCalendarRange) {
  struct Case {
    std::int64_t seconds;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000000+00:00"},
      {-1, "1969-12-31T23:59:59.000000+00:00"},
      {1767225599, "2025-12-31T23:59:59.000000+00:00"},
      {951782400, "2000-02-29T00:00:00.000000+00:00"},
      {9223372036, "2262-04-11T23:47:16.000000+00:00"},
      {9223372037, "2262-04-11T23:47:17.000000+00:00"},
      {9999999999, "2286-11-20T17:46:39.000000+00:00"},
      {253402300799, "9999-12-31T23:59:59.000000+00:00"},
      {253402300800, std::nullopt},
      {-62167219200, "0000-01-01T00:00:00.000000+00:00"},
      {-62167219201, std::nullopt},
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_from_unix(c.seconds), c.text) << c.seconds;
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
