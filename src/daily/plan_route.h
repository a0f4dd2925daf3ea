// POST /api/daily/plan: the planner behind the local API. Reads the period's action plans and
// daily activities from e-Kinerja (both at once, on the active account's debugging port), fills
// in the account's own leave dates and head-of-office flag when the page sent none, and answers
// {"ok": true, "plan": ...}. Runs on an HTTP worker; holds no lock across the reads.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "daily/context.h"
#include "db/storage.h"
#include "generator/sentence.h"
#include "util/json.h"

namespace sembrani::http {
struct Request;
struct Reply;
}  // namespace sembrani::http

namespace sembrani::daily {

// The e-Kinerja data a plan is made from.
struct PlanSources {
  json renaksi;     // data of GET /api/skp/{skp}/penilaian/{periode}/rencana_aksi
  json activities;  // data of GET /api/daily_activity?periode_id={}&skp_id={}
};

// The two reads of one plan.
struct PlanReads {
  std::function<cdp::KinerjaResult<json>()> renaksi;
  std::function<cdp::KinerjaResult<json>()> activities;
};
// Through the runner on this DevTools port. `periode` is the period key: its id (after the first
// "-") goes into the daily-activity query.
PlanReads runner_plan_reads(cdp::CdpContext& ctx, std::int64_t port, const std::string& skp_id,
                            const std::string& periode);

// Runs a read beside the caller and gives its result when asked: in the program on a thread of
// its own, so both reads wait at the same time.
using ReadBeside =
    std::function<std::future<cdp::KinerjaResult<json>>(std::function<cdp::KinerjaResult<json>()>)>;
ReadBeside read_on_own_thread();

// Both reads, the daily activities beside the action plans. When both fail, the failure that
// came first is the one reported.
cdp::KinerjaResult<PlanSources> read_plan_sources(const PlanReads& reads,
                                                  const ReadBeside& beside = read_on_own_thread());

// What the route takes from neighbouring modules: the account's stored templates, the
// classification of an employee, and a copy of the remote holiday override (taken under its
// lock by the function, released before it returns).
struct PlanRouteDeps {
  std::function<json(const db::Storage&, const std::string& account_id)> load_templates;
  generator::Classifier classify;
  std::function<HolidayMap(const HolidayOverride&)> holiday_override;
};

// The program's own: stored templates, generator::classify_profile, holiday_override.
PlanRouteDeps program_plan_deps();

// Failures: the account cannot be resolved (500), a request beyond the planner's bounds (400,
// before any e-Kinerja read), a failed read (400 with the runner's message, as every message of
// the planner), no action plan (400).
http::Reply handle_daily_plan_with(const DailyContext& ctx, const http::Request& req,
                                   const PlanRouteDeps& deps);
// The route as registered: with program_plan_deps().
http::Reply handle_daily_plan(const DailyContext& ctx, const http::Request& req);

}  // namespace sembrani::daily
