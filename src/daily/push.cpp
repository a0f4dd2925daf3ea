#include "daily/push.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "cdp/runner.h"
#include "daily/calls.h"
#include "daily/records.h"
#include "db/accounts.h"
#include "jobs/reporter.h"
#include "renaksi/eviden.h"
#include "renaksi/realisasi.h"
#include "route/kit.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::daily {

namespace {

constexpr const char* kDefaultBagian = "individu";

// A trajectory row (the default when the row says nothing) counts its realisation up over the
// periods: it sends no unit and is never the activity that completes the plan.
bool unit_applies(const json& row) {
  if (bool_of(row, "force_satuan") == true) return true;
  const json* traj = member(row, "is_trajectory");
  if (!traj) return false;
  const bool one = (traj->is_number_integer() && *traj == 1) || (traj->is_string() && *traj == "1");
  return !one;
}

// The action plan whose realisation this row changes: its individual id when that is a text,
// else its organisation-side id (an empty id names no plan). (The planner writes null into the side
// a plan is not on, so taking the first member that exists would never recalculate an
// organisation-side plan.)
std::optional<std::string> touched_plan(const json& row) {
  for (const char* key : {"renaksi_id", "renaksi_organisasi_id"})
    if (auto id = text_of(row, key); id && !id->empty()) return id;
  return std::nullopt;
}

}  // namespace

std::vector<json> kept_push_rows(const json& body) {
  std::vector<json> rows;
  const json* list = list_of(body, "rows");
  if (!list) return rows;
  rows.reserve(list->size());
  for (const auto& row : *list)
    if (bool_of(row, "selected") != false) rows.push_back(row);
  return rows;
}

std::uint64_t push_base_pause_ms(const json& body) {
  auto ms = int_of(body, "delayMs");
  if (!ms || *ms < 0) return kPushDelayDefaultMs;
  return std::clamp<std::uint64_t>(std::uint64_t(*ms), kPushDelayLowestMs, kPushDelayHighestMs);
}

Result<json> push_activity_body(const json& row) {
  auto link = renaksi::normalize_evidence_link(text_of(row, "bukti_eviden").value_or(""));
  if (!link) return fail(link.error());
  // A cut link would be stored as a different, broken one: the row fails instead.
  if (*link)
    if (std::size_t n = char_count(**link); n > kDailyLinkMax)
      return fail(fmt::format(kDailyLinkTooLong, n, kDailyLinkMax));

  // A present date_formatted decides even when it is not a text.
  std::string day = has(row, "date_formatted") ? text_of(row, "date_formatted").value_or("")
                                               : text_of(row, "date").value_or("");
  json realisasi = "1";
  if (const json* r = member(row, "realisasi_activity"); r && !r->is_null())
    realisasi = r->is_string() ? *r : json(r->dump());

  json satuan = nullptr;
  std::string selesai = "0";
  if (unit_applies(row)) {
    if (auto s = text_of(row, "satuan_activity"); s && !trim(*s).empty())
      satuan = take_chars(*s, kSatuanActivityMax);
    selesai = json_truthy(member(row, "is_selesai")) ? "1" : "0";
  }

  json body = json::object();
  body["skp_id"] = copy_or_null(row, "skp_id");
  body["periode_id"] = text_of(row, "periode_id").value_or("");
  body["renaksi_id"] = copy_or_null(row, "renaksi_id");
  body["renaksi_organisasi_id"] = copy_or_null(row, "renaksi_organisasi_id");
  body["kegiatan"] = take_chars(trim(text_of(row, "kegiatan").value_or("")), kKegiatanMax);
  body["ref_kegiatan_id"] = nullptr;
  body["bukti_eviden"] = *link ? json(**link) : json(nullptr);
  body["realisasi"] = nullptr;
  body["date"] = day;
  body["date_formatted"] = day;
  body["start"] = copy_or_null(row, "start");
  body["end"] = copy_or_null(row, "end");
  body["realisasi_activity"] = std::move(realisasi);
  body["satuan_activity"] = std::move(satuan);
  body["is_selesai"] = selesai;
  body["is_cuti"] = json_truthy(member(row, "is_cuti")) ? "1" : "0";
  body["sumber"] = "ekinerja";
  body["timezone"] = text_of(row, "timezone").value_or(kDefaultTimezone);
  return body;
}

std::optional<std::string> created_activity_id(const json& answer) {
  const json* id = member(answer, "id");
  if (!id) {
    for (const char* pointer : {"/activity/id", "/data/id"}) {
      const json::json_pointer p(pointer);
      if (answer.is_object() && answer.contains(p)) {
        id = &answer.at(p);
        break;
      }
    }
  }
  // An empty id could never be deleted again: it counts as no id.
  return jobs::created_record_id(id);
}

PushCalls runner_push_calls(cdp::CdpContext& ctx, std::int64_t port) {
  return {
      [&ctx, port](const json& body) {
        return cdp::run_kinerja_request(ctx, "POST", "/api/daily_activity", port, &body);
      },
      [&ctx, port](std::string_view bagian, std::string_view renaksi_id) {
        return renaksi::recalc_renaksi_realisasi(ctx, bagian, renaksi_id, port);
      },
  };
}

void run_daily_push_job(const jobs::JobEnv& env, const db::Storage& storage, const PushCalls& calls,
                        const PushJob& job) {
  const std::string period_label =
      take_chars(skp::extract_periode_id(job.periode), kBatchLabelIdChars);
  // The activities exist once created, whatever happens to this job later: each is in the batch
  // before the next row is sent.
  jobs::JobReporter report(
      env, job.job_id, storage,
      {job.job_id, job.account_id, kPushJobType, rfc3339(env.clock.wall()),
       [period_label](std::size_t n) { return fmt::format(kPushBatchLabel, n, period_label); }});
  const std::uint64_t pause_min = std::max(job.base_pause_ms, kPushPauseFloorMs);

  std::map<std::string, std::string> touched;  // action-plan id -> bagian
  int failures_in_row = 0;
  std::uint64_t successes = 0;
  for (const json& row : job.rows) {
    if (report.cancelled()) break;
    const std::string date = text_of(row, "date").value_or("");
    const std::string start = text_of(row, "start").value_or("");
    const std::string end = text_of(row, "end").value_or("");

    auto body = push_activity_body(row);
    cdp::KinerjaResult<json> answer =
        body ? calls.create(*body) : cdp::refuse_input(std::move(body).error());
    if (answer) {
      if (auto id = created_activity_id(*answer)) {
        if (auto plan = touched_plan(row))
          touched[*plan] = text_of(row, "bagian").value_or(kDefaultBagian);
        ++successes;
        failures_in_row = 0;
        report.step(
            true,
            fmt::format(kPushRowLine, date, start, end,
                        take_chars(text_of(row, "kegiatan").value_or(""), kPushLogTextChars)),
            true);
        report.record(daily_batch_record(*id, date, start, end));
      } else {
        // The service took the request but named nothing: the activity may exist, and a retry
        // could duplicate it. It counts towards the failures in a row, but only a failure of the
        // request itself ends the job on that count.
        ++failures_in_row;
        report.step(false, kPushNoId);
      }
    } else {
      ++failures_in_row;
      std::string message = answer.error().message;
      if (answer.error().kind == cdp::FailureKind::MaybeSent)
        message = fmt::format("{} {}", message, kPushMayExist);
      report.step(false, fmt::format(kPushRowLine, date, start, end, message));
      if (failures_in_row >= kEarlyStopFailures && successes == 0) {
        report.stop(kPushEarlyStop);
        break;
      }
    }
    report.pause(pause_min, pause_min + kPushPauseSpreadMs);
  }

  // Answers and failures of the recalculation are not reported: the activities are created
  // either way, and the page's own recalculation button stays available.
  if (job.recalc && !report.cancelled())
    for (const auto& [plan, bagian] : touched) {
      (void)calls.recalc(bagian, plan);
      report.pause(kRecalcPauseMinMs, kRecalcPauseMaxMs);
    }

  report.finish();
}

http::Reply handle_daily_push(const DailyContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;

  PushJob job;
  job.account_id = account.id;
  job.rows = kept_push_rows(body);
  job.base_pause_ms = push_base_pause_ms(body);
  job.recalc = bool_of(body, "autoHitungRealisasi") == true;
  job.periode = text_of(body, "periode").value_or("");
  const jobs::JobEnv& env = ctx.jobs;
  job.job_id = env.registry.with([&](jobs::JobRegistry& r) {
    return jobs::create_job(r, kPushJobType, job.rows.size(), env.clock);
  });

  std::string job_id = job.job_id;
  start_job_thread(
      env, job_id,
      [env, storage = ctx.storage, calls = runner_push_calls(ctx.cdp, account.cdp_port),
       job = std::move(job)] { run_daily_push_job(env, storage, calls, job); });
  return http::json_ok({{"jobId", job_id}});
}

}  // namespace sembrani::daily
