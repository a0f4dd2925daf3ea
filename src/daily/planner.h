// The daily-activity planner: one SKP period's action plans spread over the working days of a
// date range (or of the dates the page lists), with the day's time slots, one sentence per slot
// and the realisation figures, in the form that the push sends to e-Kinerja unchanged. Pure: the
// caller does the e-Kinerja reads, loads the templates and the calendar, and passes the
// classification in; nothing here reads a clock, a lock or the network. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daily/calendar.h"
#include "generator/sentence.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::daily {

// Bounds on what the page may ask for: 400 dates is the longest plan a date range gives, and no
// working day has more than 24 slots; beyond them a request is refused, not cut.
inline constexpr size_t kMaxPlanDates = 400;
inline constexpr size_t kMaxCustomSlots = 24;
inline constexpr size_t kKegiatanMaxChars = 255;  // e-Kinerja's limit on an activity's sentence

inline constexpr const char* kNoRenaksi =
    "Belum ada Rencana Aksi di periode ini. Salin dari triwulan sebelumnya atau tambah Rencana "
    "Aksi dulu.";
inline constexpr const char* kTooManyDates =
    "Terlalu banyak tanggal dalam satu rencana (paling banyak 400 tanggal). Bagi rencana menjadi "
    "beberapa bagian.";
inline constexpr const char* kTooManySlots =
    "Terlalu banyak slot waktu kustom (paling banyak 24 slot per hari).";

// What the planner and the generators read of the account's stored employee profile.
struct ProfileFlags {
  std::string jabatan;
  std::string unit_kerja;
  bool is_guru = false;
  bool is_kadis = false;
};
ProfileFlags profile_flags(const json& profile);

struct TimeSlot {
  std::string start;  // "HH:MM"
  std::string end;
  std::uint64_t minutes = 0;
  bool operator==(const TimeSlot&) const = default;
};

// "07:30" -> 450. Hours and minutes are signed whole numbers without a range check ("25:99" ->
// 1599); none without ":" or with a piece that is empty or no number.
std::optional<std::int64_t> parse_clock_minutes(std::string_view text);

// The slots of one day: the preset's table (Friday rows for the presets that have them), or one
// slot per element of custom_slots for "custom" with a non-empty array. `weekday` is 0 for
// Sunday to 6 for Saturday, none for a text that is not a date.
std::vector<TimeSlot> day_slots(std::string_view preset, const json* custom_slots,
                                std::optional<unsigned> weekday);

// The day as "%Y-%m-%d" reads it: a year of one to four digits, a month and a day of one or two
// each ("2025-8-1" is 1 August 2025), nothing before or after; none when that is no real day.
// (A custom holiday must also be written with all ten characters: calendar.h.)
std::optional<std::chrono::sys_days> date_of(std::string_view text);
// 0 (Sunday) to 6, or none when date_of reads no day.
std::optional<unsigned> weekday_of(std::string_view date);

// Refuses a request beyond the bounds above (the route checks this before any e-Kinerja read).
Status check_plan_bounds(const json& body);

struct PlanContext {
  const json& templates;            // the account's stored templates object
  const HolidayCalendar& holidays;  // built-in plus override; the body's custom dates are added
  const ProfileFlags& profile;      // jabatan and unit_kerja
  const generator::Classifier& classify;
  int current_year;  // UTC, for the default date range
};

// The plan ("plan" member of the route's answer) from the request body (with customHolidays and
// isKadis already filled in from the account when the page sent none), the `data` of the
// period's action-plan read and the `data` of its daily-activity read. Fails with a message for
// a request beyond the bounds or when no action plan remains after selection.
Result<json> plan_daily_activities(const json& body, const json& renaksi_data,
                                   const json& daily_data, const PlanContext& ctx);

}  // namespace sembrani::daily
