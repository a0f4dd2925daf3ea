// The holiday data of the daily planner: the remote configuration's override, date "YYYY-MM-DD"
// -> holiday name, laid over the built-in calendar. The feature's own state: one for the
// program's life (app holds it and hands it to DailyContext), replaced whole by a verified remote
// configuration (the updater, below this module, reaches it by its shape) and read only as a copy
// taken under the reader lock (holiday_override), which is released before the copy is used.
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
