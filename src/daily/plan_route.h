// POST /api/daily/plan: the planner behind the local API. Reads the period's action plans and
// daily activities from e-Kinerja (both at once, on the active account's debugging port), fills
// in the account's own leave dates and head-of-office flag when the page sent none, and answers
// {"ok": true, "plan": ...}. Runs on an HTTP worker; holds no lock across the reads.
#pragma once

#include <cstdint>
#include <functional>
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

// Both reads, run at the same time; an action-plan failure is reported before a daily-activity
// one. `periode` is the period key: its id (after the first "-") goes into the query.
cdp::KinerjaResult<PlanSources> read_plan_sources(cdp::CdpContext& ctx, std::int64_t port,
                                                  std::string_view skp_id,
                                                  std::string_view periode);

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
// before any e-Kinerja read), a failed read (cdp::failure_status), no action plan (400).
http::Reply handle_daily_plan_with(const DailyContext& ctx, const http::Request& req,
                                   const PlanRouteDeps& deps);
// The route as registered: with program_plan_deps().
http::Reply handle_daily_plan(const DailyContext& ctx, const http::Request& req);

}  // namespace sembrani::daily
