// POST /api/daily/push: a plan's rows sent to e-Kinerja as a background job of type
// "daily_push". One creation at a time with a random pause after each row, an early stop when the
// first three rows in a row fail, an optional recalculation of the realisations of the action
// plans it touched, and one batch of the send history holding exactly the created activities,
// each recorded as soon as it is created, so the undo job can delete them again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "daily/context.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"
#include "jobs/jobs.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::daily {

inline constexpr const char* kPushJobType = "daily_push";

// delayMs: a non-negative integer clamped to [220, 2000], else 260. The pause after a row is drawn
// from [P, P + 320] with P the base raised to at least 260.
inline constexpr std::uint64_t kPushDelayDefaultMs = 260;
inline constexpr std::uint64_t kPushDelayLowestMs = 220;
inline constexpr std::uint64_t kPushDelayHighestMs = 2000;
inline constexpr std::uint64_t kPushPauseFloorMs = 260;
inline constexpr std::uint64_t kPushPauseSpreadMs = 320;
inline constexpr std::uint64_t kRecalcPauseMinMs = 220;
inline constexpr std::uint64_t kRecalcPauseMaxMs = 460;
inline constexpr int kEarlyStopFailures = 3;
inline constexpr std::size_t kPushLogTextChars = 42;
inline constexpr std::size_t kBatchLabelIdChars = 6;

inline constexpr const char* kPushRowLine = "{} {}-{}: {}";
// Said of a row whose request may have been carried out though no id came back: it is in no
// batch, so no undo removes it, and sending the plan again would duplicate it.
inline constexpr const char* kPushMayExist =
    "Kegiatan ini mungkin sudah tersimpan di e-Kinerja: periksa daftar kegiatan sebelum mengirim "
    "ulang.";
inline constexpr const char* kPushNoId =
    "Server BKN tidak mengembalikan ID kegiatan. Kegiatan ini mungkin sudah tersimpan di "
    "e-Kinerja: periksa daftar kegiatan sebelum mengirim ulang.";
inline constexpr const char* kPushEarlyStop =
    "Berhenti otomatis: 3 kegagalan berturut-turut di awal. Periksa pesan di atas sebelum "
    "mengulang.";
inline constexpr const char* kPushBatchLabel = "Kirim {} Kegiatan Harian ({})";

// The rows of the body's `rows` in order, without the objects whose `selected` is false.
std::vector<json> kept_push_rows(const json& body);
// The base pause of the body's delayMs.
std::uint64_t push_base_pause_ms(const json& body);

// The body of POST /api/daily_activity for one plan row, or the message that fails the row
// without a request (a link that is not http(s), or longer than the service keeps). The row's
// periode_id is sent as it is: the planner already cut it from the period key.
Result<json> push_activity_body(const json& row);

// The created activity's id in the service's answer: its `id`, else /activity/id, else /data/id
// (an `id` member that is present is not looked past). A text as it is, an integer as its
// decimal text; none for anything else and for an empty text.
std::optional<std::string> created_activity_id(const json& answer);

// What one push works on, fixed when the job is created.
struct PushJob {
  std::string job_id;
  std::string account_id;
  std::vector<json> rows;
  std::uint64_t base_pause_ms = kPushDelayDefaultMs;
  bool recalc = false;
  std::string periode;  // the period key, for the batch label only
};

// The job's two e-Kinerja calls: the creation of one activity and the recalculation of one action
// plan's realisation (bagian, action-plan id).
struct PushCalls {
  std::function<cdp::KinerjaResult<json>(const json& body)> create;
  std::function<cdp::KinerjaResult<json>(std::string_view bagian, std::string_view renaksi_id)>
      recalc;
};
// Both through the request runner on this DevTools port.
PushCalls runner_push_calls(cdp::CdpContext& ctx, std::int64_t port);

// The job body (start_job_thread). Reports only through the job record and the batch.
void run_daily_push_job(const jobs::JobEnv& env, const db::Storage& storage, const PushCalls& calls,
                        const PushJob& job);

// {"ok": true, "jobId"}; 500 without an account (no job).
http::Reply handle_daily_push(const DailyContext& ctx, const http::Request& req);

}  // namespace sembrani::daily
