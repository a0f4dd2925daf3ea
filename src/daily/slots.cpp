// Office-hour presets and the clock and date readers of the planner.
#include <array>
#include <charconv>
#include <chrono>

#include "daily/planner.h"
#include "util/time.h"

namespace sembrani::daily {

namespace {

struct PresetSlot {
  const char* start;
  const char* end;
  std::uint64_t minutes;
};

struct Preset {
  std::string_view name;
  std::vector<PresetSlot> days;
  std::vector<PresetSlot> fridays;  // empty: Fridays as every other day
};

constexpr unsigned kFriday = 5;

// Several regions shorten Friday's morning for the Friday prayer and lengthen the afternoon, so
// the day keeps its total; the other presets are the same every day.
const std::array<Preset, 6>& presets() {
  static const std::array<Preset, 6> table = {{
      {"sukabumi",
       {{"07:30", "10:00", 150}, {"10:00", "12:00", 120}, {"13:00", "16:00", 180}},
       {{"07:30", "09:30", 120}, {"09:30", "11:30", 120}, {"13:00", "16:30", 210}}},
      {"ramadan",
       {{"08:00", "10:00", 120}, {"10:00", "12:00", 120}, {"12:30", "15:00", 150}},
       {{"08:00", "10:00", 120}, {"10:00", "11:30", 90}, {"12:30", "15:30", 180}}},
      {"guru_0630",
       {{"06:30", "09:30", 180}, {"09:30", "12:00", 150}, {"13:00", "15:00", 120}},
       {{"06:30", "09:30", 180}, {"09:30", "11:30", 120}, {"13:00", "15:30", 150}}},
      {"two_blocks", {{"08:00", "12:00", 240}, {"13:00", "16:30", 210}}, {}},
      {"four_blocks",
       {{"08:00", "10:00", 120},
        {"10:00", "12:00", 120},
        {"13:00", "15:00", 120},
        {"15:00", "16:30", 90}},
       {}},
      {"compact_early",
       {{"07:30", "10:00", 150}, {"10:00", "12:00", 120}, {"13:00", "16:00", 180}},
       {}},
  }};
  return table;
}

// Any other name, and "custom" without slots.
const std::vector<PresetSlot> kStandard = {
    {"08:00", "10:30", 150}, {"10:30", "12:00", 90}, {"13:00", "16:30", 210}};

constexpr const char* kCustomDefaultStart = "08:00";
constexpr const char* kCustomDefaultEnd = "10:00";
constexpr std::uint64_t kCustomDefaultMinutes = 120;

std::optional<std::int64_t> signed_whole(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<TimeSlot> to_slots(const std::vector<PresetSlot>& slots) {
  std::vector<TimeSlot> out;
  out.reserve(slots.size());
  for (const auto& s : slots) out.push_back({s.start, s.end, s.minutes});
  return out;
}

}  // namespace

std::optional<std::int64_t> parse_clock_minutes(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  auto hours = signed_whole(text.substr(0, colon));
  auto minutes = signed_whole(rest.substr(0, rest.find(':')));
  if (!hours || !minutes) return std::nullopt;
  std::int64_t total = 0;
  if (__builtin_mul_overflow(*hours, 60, &total) || __builtin_add_overflow(total, *minutes, &total))
    return std::nullopt;
  return total;
}

std::vector<TimeSlot> day_slots(std::string_view preset, const json* custom_slots,
                                std::optional<unsigned> weekday) {
  if (preset == "custom" && custom_slots && custom_slots->is_array() && !custom_slots->empty()) {
    std::vector<TimeSlot> out;
    out.reserve(custom_slots->size());
    for (const json& element : *custom_slots) {
      TimeSlot slot{text_of(element, "start").value_or(kCustomDefaultStart),
                    text_of(element, "end").value_or(kCustomDefaultEnd), kCustomDefaultMinutes};
      auto from = parse_clock_minutes(slot.start), to = parse_clock_minutes(slot.end);
      if (from && to && *from < *to) slot.minutes = std::uint64_t(*to - *from);
      out.push_back(std::move(slot));
    }
    return out;
  }
  for (const auto& p : presets()) {
    if (p.name != preset) continue;
    bool friday = weekday && *weekday == kFriday;
    return to_slots(friday && !p.fridays.empty() ? p.fridays : p.days);
  }
  return to_slots(kStandard);
}

std::optional<std::chrono::sys_days> date_of(std::string_view text) {
  // One number of 1 to max_digits digits, then the separator (none after the last).
  std::size_t at = 0;
  auto number = [&](std::size_t max_digits, char then) -> std::optional<unsigned> {
    unsigned v = 0;
    std::size_t digits = 0;
    while (at < text.size() && digits < max_digits && text[at] >= '0' && text[at] <= '9') {
      v = v * 10 + unsigned(text[at++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (then) {
      if (at == text.size() || text[at] != then) return std::nullopt;
      ++at;
    }
    return v;
  };
  auto y = number(4, '-');
  auto m = y ? number(2, '-') : std::nullopt;
  auto d = m ? number(2, 0) : std::nullopt;
  if (!d || at != text.size()) return std::nullopt;
  std::chrono::year_month_day day{std::chrono::year{int(*y)}, std::chrono::month{*m},
                                  std::chrono::day{*d}};
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days{day};
}

std::optional<unsigned> weekday_of(std::string_view date) {
  auto day = date_of(date);
  if (!day) return std::nullopt;
  return std::chrono::weekday{*day}.c_encoding();
}

}  // namespace sembrani::daily
