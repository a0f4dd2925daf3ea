#include "daily/plan_route.h"

#include <atomic>
#include <chrono>
#include <future>

#include "daily/planner.h"
#include "daily/routes.h"
#include "daily/templates.h"
#include "db/accounts.h"
#include "generator/classify.h"
#include "http/reply.h"
#include "http/request.h"
#include "route/kit.h"
#include "skp/read_model.h"

namespace sembrani::daily {

PlanReads runner_plan_reads(cdp::CdpContext& ctx, std::int64_t port, const std::string& skp_id,
                            const std::string& periode) {
  // The runner is safe from any thread.
  return {
      [&ctx, port, skp_id, periode] { return skp::fetch_rencana_aksi(ctx, port, skp_id, periode); },
      [&ctx, port, skp_id, periode] {
        return skp::fetch_daily_activities(ctx, port, skp_id, periode);
      },
  };
}

ReadBeside read_on_own_thread() {
  return [](std::function<cdp::KinerjaResult<json>()> read) {
    return std::async(std::launch::async, std::move(read));
  };
}

cdp::KinerjaResult<PlanSources> read_plan_sources(const PlanReads& reads,
                                                  const ReadBeside& beside) {
  // The order the reads ended in: the second is joined before anything is returned, so nothing
  // of this frame is used after it.
  std::atomic<int> ended{0};
  int activities_ended = 0;
  auto activities = beside([&] {
    auto r = reads.activities();
    activities_ended = ++ended;
    return r;
  });
  auto renaksi = reads.renaksi();
  const int renaksi_ended = ++ended;
  auto daily = activities.get();
  if (!renaksi && (daily || renaksi_ended < activities_ended))
    return std::unexpected(renaksi.error());
  if (!daily) return std::unexpected(daily.error());
  return PlanSources{std::move(*renaksi), std::move(*daily)};
}

PlanRouteDeps program_plan_deps() {
  return {
      [](const db::Storage& storage, const std::string& account_id) {
        return load_templates(storage, account_id);
      },
      [](std::string_view position, std::string_view unit, std::string_view fallback,
         std::string_view topic, bool is_head_of_office) {
        auto c = generator::classify_profile(position, unit, fallback, topic, is_head_of_office);
        return generator::SentenceProfile{c.rangkap, c.level, c.domain};
      },
      holiday_override,
  };
}

http::Reply handle_daily_plan_with(const DailyContext& ctx, const http::Request& req,
                                   const PlanRouteDeps& deps) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  json& body = in->input;
  const db::Account& account = in->account;

  ProfileFlags profile = profile_flags(account.profile);
  if (body.is_object()) {
    if (!body.contains("customHolidays")) body["customHolidays"] = account.custom_holidays;
    if (!body.contains("isKadis")) body["isKadis"] = profile.is_kadis;
  }
  // Refused before e-Kinerja is asked anything.
  if (auto bounds = check_plan_bounds(body); !bounds) return http::json_error(400, bounds.error());

  json templates = deps.load_templates(ctx.storage, account.id);
  auto sources = read_plan_sources(runner_plan_reads(ctx.cdp, account.cdp_port,
                                                     text_of(body, "skpId").value_or(""),
                                                     text_of(body, "periode").value_or("")));
  if (!sources) return http::json_error(400, sources.error().message);

  HolidayCalendar holidays = build_holiday_calendar(deps.holiday_override(ctx.holidays));
  PlanContext plan_ctx{templates, holidays, profile, deps.classify, utc_year(ctx.clock)};
  auto plan = plan_daily_activities(body, sources->renaksi, sources->activities, plan_ctx);
  if (!plan) return http::json_error(400, plan.error());
  return http::json_ok({{"plan", std::move(*plan)}});
}

http::Reply handle_daily_plan(const DailyContext& ctx, const http::Request& req) {
  static const PlanRouteDeps deps = program_plan_deps();
  return handle_daily_plan_with(ctx, req, deps);
}

}  // namespace sembrani::daily
