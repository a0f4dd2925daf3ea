#include "daily/calendar.h"

#include "daily/builtin_holidays.h"
#include "util/text.h"
#include "util/time.h"

namespace sembrani::daily {

HolidayCalendar build_holiday_calendar(const std::map<std::string, std::string>& override_entries) {
  HolidayCalendar calendar;
  for (const auto& h : kBuiltinHolidays)
    calendar.insert_or_assign(std::string(h.date), std::string(h.name));
  for (const auto& [date, name] : override_entries) calendar.insert_or_assign(date, name);
  return calendar;
}

void add_custom_holidays(HolidayCalendar& calendar, const json& custom) {
  if (!custom.is_array()) return;
  for (const json& element : custom) {
    if (!element.is_string()) continue;
    std::string date = trim(element.get_ref<const std::string&>());
    if (is_valid_date(date)) calendar.insert_or_assign(std::move(date), kManualLeaveName);
  }
}

json holidays_answer(const HolidayCalendar& calendar, const json& custom) {
  json defaults = json::object();
  for (const auto& [date, name] : calendar) defaults[date] = name;
  return json{{"defaults", std::move(defaults)}, {"custom", custom}};
}

}  // namespace sembrani::daily
