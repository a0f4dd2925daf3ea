/*
 * Starts a synchronisation job on e-Kinerja and turns its course into one HTTP reply. sync_pmm
 * posts the start call, takes the job number from its answer and polls the status path until the
 * lambda returns a reply or the wait runs out. The handlers resolve the SKP and its account first;
 * fetch_pmm_periode is a plain read apart from the job.
 */
#include "skp/pmm_sync.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "route/kit.h"
#include "skp/skp_target.h"
#include "util/text.h"

namespace sembrani::skp {

using cdp::encode_path_component;

namespace {

constexpr const char* kQueued = "queued";

}  // namespace

cdp::KinerjaResult<json> fetch_pmm_periode(cdp::CdpContext& ctx, std::int64_t port,
                                           std::string_view skp_id) {
  return cdp::run_kinerja_request(
      ctx, "GET",
      fmt::format("/api/sinkro_pmm/penilaian/periode/{}", encode_path_component(skp_id)), port);
}

http::Reply sync_pmm(cdp::CdpContext& ctx, std::int64_t port, std::string_view skp_id,
                     const Clock& clock, const Sleeper& sleeper, QueueWait wait) {
  const json empty = json::object();
  auto started = cdp::run_kinerja_request(
      ctx, "POST", fmt::format("/api/sinkro_pmm/job/penilaian/{}", encode_path_component(skp_id)),
      port, &empty);
  if (!started) return route::kinerja_error(started.error());
  auto job = server_job_number(*started);
  if (!job) return http::json_error_text(502, kPmmNoJobNumber);

  const std::string status_path =
      fmt::format("/api/sinkro_pmm/job/status/{}", encode_path_component(*job));
  // Lives outside the lambda so that the 202 reply can report the last status read; it stays
  // "queued" when no read succeeded.
  std::string status = kQueued;
  auto verdict = wait_for_server_job<http::Reply>(clock, sleeper, wait, [&] {
    std::optional<http::Reply> none;
    // A status read that fails says nothing about the job: the wait goes on.
    auto read = cdp::run_kinerja_request(ctx, "GET", status_path, port);
    if (!read) return none;
    status = text_of(*read, "status").value_or(kQueued);
    if (status == "failed" || status == "error")
      return std::optional(http::json_error(502, text_of(*read, "error").value_or(kPmmFailed)));
    // A status other than "done", "failed" or "error" counts as still running.
    if (status != "done") return none;
    const json* result = obj_of(*read, "result");
    const json* success = result ? member(*result, "success") : nullptr;
    auto message = result ? text_of(*result, "message") : std::nullopt;
    // Just an explicit false refuses a finished job, with 422. A result without success, or no
    // result at all, is answered 200, with kPmmDone when there is no message.
    if (success && success->is_boolean() && !success->get<bool>())
      return std::optional(http::json_error(422, message.value_or(kPmmFailed)));
    return std::optional(http::json_ok(
        {{"jobId", *job}, {"status", "done"}, {"message", message.value_or(kPmmDone)}}));
  });
  // A verdict is already a complete reply; without one the deadline has passed.
  if (verdict) return std::move(*verdict);
  return http::json_ok({{"jobId", *job}, {"status", status}, {"message", kPmmStillRunning}}, 202);
}

http::Reply handle_pmm_periode(const SkpContext& ctx, const http::Request& req) {
  auto target = skp_target_of_query(ctx.storage, req);
  if (!target) return std::move(target).error();
  return route::kinerja_reply(fetch_pmm_periode(ctx.cdp, target->account.cdp_port, target->skp_id));
}

http::Reply handle_pmm_sinkro(const SkpContext& ctx, const http::Request& req) {
  auto target = skp_target_of_body(ctx.storage, req);
  if (!target) return std::move(target).error();
  return sync_pmm(ctx.cdp, target->account.cdp_port, target->skp_id, ctx.clock, ctx.sleeper);
}

}  // namespace sembrani::skp
