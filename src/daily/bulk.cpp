#include "daily/bulk.h"

#include <optional>

#include "daily/calls.h"
#include "daily/push.h"
#include "db/accounts.h"
#include "jobs/reporter.h"
#include "route/kit.h"

namespace sembrani::daily {

namespace {

std::optional<json> optional_member(const json& body, std::string_view key) {
  return clone_optional_json(member(body, key));
}

const json* ptr(const std::optional<json>& v) {
  return v ? &*v : nullptr;
}

// Creates the job and starts its body; the account is fixed here, so switching the active
// account does not move a running job.
http::Reply start_bulk_job(
    const DailyContext& ctx, std::string_view type, std::vector<std::string> ids,
    std::function<cdp::KinerjaResult<json>(cdp::CdpContext&, const std::string&, std::int64_t)>
        write,
    std::string_view ok_text) {
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  const jobs::JobEnv& env = ctx.jobs;
  std::string job_id = env.registry.with(
      [&](jobs::JobRegistry& r) { return jobs::create_job(r, type, ids.size(), env.clock); });
  BulkWrite one = [&cdp = ctx.cdp, port = account->cdp_port, write = std::move(write)](
                      const std::string& id) { return write(cdp, id, port); };
  start_job_thread(env, job_id,
                   [env, job_id, ids = std::move(ids), one = std::move(one),
                    ok = std::string(ok_text)] { run_daily_bulk_job(env, job_id, ids, one, ok); });
  return http::json_ok({{"jobId", job_id}});
}

}  // namespace

std::vector<std::string> bulk_ids(const json& body) {
  std::vector<std::string> ids;
  const json* list = list_of(body, "ids");
  if (!list) return ids;
  for (const auto& v : *list) {
    if (ids.size() == kBulkIdsMax) break;
    if (v.is_string()) ids.push_back(v.get<std::string>());
  }
  return ids;
}

void run_daily_bulk_job(const jobs::JobEnv& env, const std::string& job_id,
                        const std::vector<std::string>& ids, const BulkWrite& write,
                        std::string_view ok_text) {
  jobs::JobReporter report(env, job_id);
  int failures_in_row = 0;
  std::uint64_t successes = 0;
  for (const std::string& id : ids) {
    if (report.cancelled()) break;
    // An empty id would go out as the collection's own path.
    auto result = id.empty() ? cdp::refuse_input(kBulkEmptyId) : write(id);
    const bool ok = result.has_value();
    if (ok) {
      ++successes;
      failures_in_row = 0;
    } else {
      ++failures_in_row;
    }
    report.step(ok, ok ? std::string(ok_text) : result.error().message);
    if (!ok && failures_in_row >= kEarlyStopFailures && successes == 0) {
      report.stop(kBulkEarlyStop);
      break;
    }
    report.pause(kBulkPauseMinMs, kBulkPauseMaxMs);
  }
  report.finish();
}

http::Reply handle_daily_delete(const DailyContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(
      delete_daily_activity(ctx.cdp, route::body_text(body, "id"), account.cdp_port));
}

http::Reply handle_daily_petakan(const DailyContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(petakan_daily_activity(ctx.cdp, route::body_text(body, "id"),
                                                     account.cdp_port, member(body, "renaksi_id"),
                                                     member(body, "renaksi_organisasi_id")));
}

http::Reply handle_daily_bulk_delete(const DailyContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto ids = bulk_ids(*body);
  if (ids.empty()) return http::json_error_text(400, kBulkDeleteNoIds);
  return start_bulk_job(
      ctx, kBulkDeleteJobType, std::move(ids),
      [](cdp::CdpContext& ctx, const std::string& id, std::int64_t port) {
        return delete_daily_activity(ctx, id, port);
      },
      kBulkDeleted);
}

http::Reply handle_daily_bulk_petakan(const DailyContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto ids = bulk_ids(*body);
  if (ids.empty()) return http::json_error_text(400, kBulkPetakanNoIds);
  return start_bulk_job(
      ctx, kBulkPetakanJobType, std::move(ids),
      [renaksi = optional_member(*body, "renaksi_id"),
       organisasi = optional_member(*body, "renaksi_organisasi_id")](
          cdp::CdpContext& ctx, const std::string& id, std::int64_t port) {
        return petakan_daily_activity(ctx, id, port, ptr(renaksi), ptr(organisasi));
      },
      kBulkMapped);
}

}  // namespace sembrani::daily
