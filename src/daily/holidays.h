// The holiday data of the daily planner. For now only the remote configuration's override: date
// "YYYY-MM-DD" -> holiday name, laid over the built-in calendar. It lives as long as the program
// (a member of AppState), is replaced whole by a verified remote configuration (the updater,
// below this module, reaches it by its shape) and is read as a copy under the reader lock.
#pragma once

#include <map>
#include <string>

#include "util/guarded.h"

namespace sembrani::daily {

using HolidayMap = std::map<std::string, std::string>;
using HolidayOverride = SharedGuarded<HolidayMap>;

inline HolidayMap holiday_override(const HolidayOverride& holidays) {
  return holidays.read([](const HolidayMap& m) { return m; });
}

}  // namespace sembrani::daily
