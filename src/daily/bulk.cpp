#include "daily/bulk.h"

#include <optional>

#include "app/app_state.h"
#include "daily/calls.h"
#include "daily/push.h"
#include "db/accounts.h"
#include "jobs/reporter.h"
#include "skp/replies.h"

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
    app::AppState& app, std::string_view type, std::vector<std::string> ids,
    std::function<cdp::KinerjaResult<json>(cdp::CdpContext&, const std::string&, std::int64_t)>
        write,
    std::string_view ok_text) {
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  std::string job_id = app.jobs.with(
      [&](jobs::JobRegistry& r) { return jobs::create_job(r, type, ids.size(), app.clock); });
  const jobs::JobEnv env = jobs::job_env(app);
  BulkWrite one = [&ctx = app.cdp, port = account->cdp_port, write = std::move(write)](
                      const std::string& id) { return write(ctx, id, port); };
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
    auto result = id.empty() ? skp::refuse_input(kBulkEmptyId) : write(id);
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

http::Reply handle_daily_delete(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  return skp::kinerja_reply(
      delete_daily_activity(app.cdp, skp::body_text(*body, "id"), account->cdp_port));
}

http::Reply handle_daily_petakan(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  return skp::kinerja_reply(petakan_daily_activity(app.cdp, skp::body_text(*body, "id"),
                                                   account->cdp_port, member(*body, "renaksi_id"),
                                                   member(*body, "renaksi_organisasi_id")));
}

http::Reply handle_daily_bulk_delete(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto ids = bulk_ids(*body);
  if (ids.empty()) return http::json_error_text(400, kBulkDeleteNoIds);
  return start_bulk_job(
      app, kBulkDeleteJobType, std::move(ids),
      [](cdp::CdpContext& ctx, const std::string& id, std::int64_t port) {
        return delete_daily_activity(ctx, id, port);
      },
      kBulkDeleted);
}

http::Reply handle_daily_bulk_petakan(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto ids = bulk_ids(*body);
  if (ids.empty()) return http::json_error_text(400, kBulkPetakanNoIds);
  return start_bulk_job(
      app, kBulkPetakanJobType, std::move(ids),
      [renaksi = optional_member(*body, "renaksi_id"),
       organisasi = optional_member(*body, "renaksi_organisasi_id")](
          cdp::CdpContext& ctx, const std::string& id, std::int64_t port) {
        return petakan_daily_activity(ctx, id, port, ptr(renaksi), ptr(organisasi));
      },
      kBulkMapped);
}

}  // namespace sembrani::daily
