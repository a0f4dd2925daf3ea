// What the daily-activity routes work with: the accounts and their templates, the e-Kinerja
// road, the clock, the remote holiday override (read as a copy, holidays.h) and the job parts of
// the push and the bulk jobs. References into state that outlives every request.
#pragma once

#include "cdp/context.h"
#include "daily/holidays.h"
#include "db/storage.h"
#include "jobs/jobs.h"
#include "util/time.h"

namespace sembrani::daily {

struct DailyContext {
  db::Storage& storage;
  cdp::CdpContext& cdp;
  const Clock& clock;
  const HolidayOverride& holidays;
  jobs::JobEnv jobs;
};

}  // namespace sembrani::daily
