// The working calendar's days off: the national holidays and collective leave days built into the
// program, overlaid by the holiday override of the remote configuration, and the account's own
// leave dates that the planner adds to its copy. Pure: the caller copies the override under its
// lock and passes the copy in, so no lock is held while a calendar is built or used.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "util/json.h"

namespace sembrani::daily {

// Date "YYYY-MM-DD" -> holiday name. Keys of that form sort as the calendar does.
using HolidayCalendar = std::map<std::string, std::string>;

// The name a leave date of the account's own carries in the planner's calendar.
inline constexpr const char* kManualLeaveName = "Libur/Cuti Manual";

// A fresh calendar: the built-in entries (builtin_holidays.h), then every override entry (a date
// already present gets the override's name).
HolidayCalendar build_holiday_calendar(const std::map<std::string, std::string>& override_entries);

// Sets kManualLeaveName on every text element of `custom` that, trimmed, is a real date written
// YYYY-MM-DD (replacing a built-in name). Other elements and a value that is not an array are
// ignored.
void add_custom_holidays(HolidayCalendar& calendar, const json& custom);

// The members of the holiday route's answer besides "ok": "defaults", every calendar entry as a
// JSON object in date order, and "custom", the account's stored custom holidays as they are
// ([] when there is no account).
json holidays_answer(const HolidayCalendar& calendar, const json& custom);

}  // namespace sembrani::daily
