// Deleting and re-mapping existing daily activities: one at a time (DELETE /api/daily, PUT
// /api/daily/petakan) and many at a time as background jobs (POST /api/daily/bulk-delete, POST
// /api/daily/bulk-petakan). The two jobs are one family: the same id list, loop, pacing and early
// stop; only the write and its success text differ. None of them saves a batch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/failure.h"
#include "daily/context.h"
#include "http/reply.h"
#include "http/request.h"
#include "jobs/jobs.h"
#include "util/json.h"

namespace sembrani::daily {

inline constexpr const char* kBulkDeleteJobType = "daily_bulk_delete";
inline constexpr const char* kBulkPetakanJobType = "daily_bulk_petakan";
inline constexpr std::size_t kBulkIdsMax = 1000;
inline constexpr std::uint64_t kBulkPauseMinMs = 180;
inline constexpr std::uint64_t kBulkPauseMaxMs = 380;

inline constexpr const char* kBulkDeleted = "Kegiatan dihapus.";
inline constexpr const char* kBulkMapped = "Kegiatan dipetakan.";
inline constexpr const char* kBulkDeleteNoIds = "Pilih kegiatan yang ingin dihapus dulu.";
inline constexpr const char* kBulkPetakanNoIds = "Pilih kegiatan dulu.";
inline constexpr const char* kBulkEmptyId = "Kegiatan tanpa ID tidak dikirim ke e-Kinerja.";
inline constexpr const char* kBulkEarlyStop =
    "Berhenti otomatis: 3 kegagalan berturut-turut di awal.";

// The text elements of the body's `ids`, in order, at most the first kBulkIdsMax (other elements
// are skipped and do not count; empty texts count, and fail in the job without being sent).
std::vector<std::string> bulk_ids(const json& body);

// One write of a bulk job for one (non-empty) activity id.
using BulkWrite = std::function<cdp::KinerjaResult<json>(const std::string& id)>;

// The job body of both bulk routes (start_job_thread): each id in order with a pause after it,
// until the user cancels or the first three ids in a row fail.
void run_daily_bulk_job(const jobs::JobEnv& env, const std::string& job_id,
                        const std::vector<std::string>& ids, const BulkWrite& write,
                        std::string_view ok_text);

// DELETE /api/daily {"id"}: {"ok": true, "data"}; no account 500; an empty id (refused before
// anything is sent) and every failure of e-Kinerja 502.
http::Reply handle_daily_delete(const DailyContext& ctx, const http::Request& req);
// PUT /api/daily/petakan {"id", "renaksi_id"?, "renaksi_organisasi_id"?}: as above.
http::Reply handle_daily_petakan(const DailyContext& ctx, const http::Request& req);
// POST /api/daily/bulk-delete {"ids"} and POST /api/daily/bulk-petakan {"ids", "renaksi_id"?,
// "renaksi_organisasi_id"?}: {"ok": true, "jobId"}; no text id 400 (before the account is read),
// no account 500.
http::Reply handle_daily_bulk_delete(const DailyContext& ctx, const http::Request& req);
http::Reply handle_daily_bulk_petakan(const DailyContext& ctx, const http::Request& req);

}  // namespace sembrani::daily
