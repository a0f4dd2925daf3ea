// Clock readings and their text forms. Every reading is UTC. The RFC 3339 form has a fixed width
// (microseconds, offset +00:00), so comparing two texts byte by byte orders them by time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sembrani {

using WallTime = std::chrono::system_clock::time_point;
using MonoTime = std::chrono::steady_clock::time_point;

// The clock seam: tests pass their own readings; the program uses the system clocks.
struct Clock {
  std::function<WallTime()> wall = [] { return std::chrono::system_clock::now(); };
  std::function<MonoTime()> mono = [] { return std::chrono::steady_clock::now(); };

  std::int64_t unix_seconds() const;
  std::int64_t unix_millis() const;
};

// The calendar year of the clock's UTC day.
int utc_year(const Clock& clock);

// The pause seam behind job pacing and retry waits.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
Sleeper real_sleeper();

// "2026-12-31T09:04:45.123456+00:00"
std::string rfc3339(WallTime t);
// RFC 3339 text of a Unix time in whole seconds; none when outside the years 0000-9999.
std::optional<std::string> rfc3339_from_unix(std::int64_t seconds);
// "2026-12-31"
std::string utc_date(WallTime t);
// "09:04:45"
std::string utc_hms(WallTime t);
// "20261231_090445"
std::string utc_compact_stamp(WallTime t);

// True when the text is exactly YYYY-MM-DD and names a real calendar day.
bool is_valid_date(std::string_view text);

std::int64_t to_unix_seconds(WallTime t);
std::int64_t to_unix_millis(WallTime t);

}  // namespace sembrani
