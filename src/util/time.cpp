/*
 * Turns moments into UTC text and Unix numbers, and checks date text. Most formatters first call
 * split, which separates a moment into a calendar day and the time within that day. The numeric
 * conversions and split round down, so moments before 1970 land in the right second and day. The
 * Clock methods rest on wall() alone.
 */
#include "util/time.h"

#include <fmt/format.h>

#include <thread>

namespace sembrani {

namespace {

struct Parts {
  std::chrono::year_month_day ymd;
  std::chrono::hh_mm_ss<std::chrono::microseconds> hms;
};

// Microseconds since the epoch, as 64 bits, reach some 290,000 years either way; the wall clock's
// own nanoseconds end in 2262, so a moment given in seconds is never taken through them.
using Micros = std::chrono::sys_time<std::chrono::microseconds>;

Parts split(Micros us) {
  using namespace std::chrono;
  // Rounding down keeps the time of day from going negative: one microsecond before the epoch is
  // 1969-12-31 at 23:59:59.999999, where truncation would give 1970-01-01 and minus one.
  auto day = floor<days>(us);
  return {year_month_day{day}, hh_mm_ss<microseconds>{us - day}};
}

Parts split(WallTime t) {
  return split(std::chrono::time_point_cast<std::chrono::microseconds>(t));
}

std::string rfc3339_of(const Parts& p) {
  const auto& [ymd, hms] = p;
  // The fraction has six digits even when it is zero, so texts of four-digit years have equal
  // length and sort by time.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}+00:00", int(ymd.year()),
                     unsigned(ymd.month()), unsigned(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

}  // namespace

std::int64_t Clock::unix_seconds() const {
  return to_unix_seconds(wall());
}
std::int64_t Clock::unix_millis() const {
  return to_unix_millis(wall());
}

Sleeper real_sleeper() {
  return [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

std::string rfc3339(WallTime t) {
  return rfc3339_of(split(t));
}

std::optional<std::string> rfc3339_from_unix(std::int64_t seconds) {
  // Years 0000 to 9999 only: beyond them the text would no longer be RFC 3339.
  constexpr std::int64_t kMin = -62167219200;  // 0000-01-01T00:00:00Z
  constexpr std::int64_t kMax = 253402300799;  // 9999-12-31T23:59:59Z
  // The range is checked before the conversion, because multiplying an arbitrary 64-bit count of
  // seconds by a million could overflow. The limits themselves fit easily.
  if (seconds < kMin || seconds > kMax) return std::nullopt;
  return rfc3339_of(split(Micros{std::chrono::seconds{seconds}}));
}

std::string utc_date(WallTime t) {
  auto [ymd, hms] = split(t);
  return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()));
}

std::string utc_hms(WallTime t) {
  auto [ymd, hms] = split(t);
  return fmt::format("{:02}:{:02}:{:02}", hms.hours().count(), hms.minutes().count(),
                     hms.seconds().count());
}

std::string utc_compact_stamp(WallTime t) {
  auto [ymd, hms] = split(t);
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(),
                     hms.seconds().count());
}

bool is_valid_date(std::string_view s) {
  // The length is checked first, so the indexes used here and in digits stay within the text.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  auto digits = [&](size_t from, size_t n, int& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return false;
  // ok() applies the calendar, leap years included: 2024-02-29 passes, while 2023-02-29 and month
  // 13 do not.
  return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                                     std::chrono::day{unsigned(d)}}
      .ok();
}

std::int64_t to_unix_seconds(WallTime t) {
  // Half a second before the epoch gives -1, not 0, so each second covers an equal span on both
  // sides of it.
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::int64_t to_unix_millis(WallTime t) {
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The year is that of UTC: at 06:00 on 1 January in a zone seven hours ahead, this still gives the
// old year.
int utc_year(const Clock& clock) {
  auto day = std::chrono::floor<std::chrono::days>(clock.wall());
  return int(std::chrono::year_month_day{day}.year());
}

}  // namespace sembrani
