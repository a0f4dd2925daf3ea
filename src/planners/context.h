// What the planner routes work with: the accounts, the e-Kinerja road, the clock (the coming
// year's default), the job parts of the clone and builder jobs, and the road to Gemini of the AI
// routes. References into state that outlives every request.
#pragma once

#include "cdp/context.h"
#include "db/storage.h"
#include "generator/gemini_client.h"
#include "jobs/jobs.h"
#include "util/time.h"

namespace sembrani::planners {

struct PlannerContext {
  db::Storage& storage;
  cdp::CdpContext& cdp;
  const Clock& clock;
  jobs::JobEnv jobs;
  generator::GeminiRoad gemini;
};

}  // namespace sembrani::planners
