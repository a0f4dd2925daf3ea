// The send history: every job that creates records on e-Kinerja saves them as one batch (a row
// of `batches`) so that an undo job can delete them again. Batches belong to their account and
// go with it. The database lock and the job-registry lock are taken one at a time, never both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdp/context.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"
#include "jobs/jobs.h"
#include "jobs/undo_registry.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::jobs {

inline constexpr const char* kUndoJobType = "undo_batch";
inline constexpr std::uint64_t kUndoPauseMinMs = 180;
inline constexpr std::uint64_t kUndoPauseMaxMs = 380;
inline constexpr int kBatchListLimit = 80;

inline constexpr const char* kBatchNotFound = "Riwayat kiriman tidak ditemukan.";
inline constexpr const char* kBatchOfOtherAccount =
    "Riwayat ini milik akun lain. Pindah dulu ke akun pemiliknya.";
inline constexpr const char* kUndoRecordOk = "Dibatalkan ({})";
inline constexpr const char* kUndoRecordFailed = "Gagal batal: {}";
inline constexpr const char* kUndoRecordIncomplete = "data rekaman tidak lengkap ({} kosong).";
inline constexpr const char* kUndoRemaining =
    "{} data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi.";
inline constexpr const char* kUndoWriteBackFailed = "Riwayat kiriman gagal diperbarui: {}";

// The record kinds a batch holds.
inline constexpr const char* kRecordDaily = "daily";
inline constexpr const char* kRecordRenaksi = "renaksi";
inline constexpr const char* kRecordEviden = "eviden";
inline constexpr const char* kRecordSkp = "skp";

// The stored forms of one created record, as the writers hand them to save_batch.
json daily_batch_record(const std::string& id, const std::string& date, const std::string& start,
                        const std::string& end);
json renaksi_batch_record(const std::string& id, const std::string& skp_id,
                          const std::string& periode);
json eviden_batch_record(const std::string& id, const std::string& skp_id,
                         const std::string& periode, const std::string& bagian);
json skp_batch_record(const std::string& id);

// Writes (or replaces, clearing its undone mark) the batch. Writers call it once at the end of
// their job when they created at least one record, pass their job id as the batch id and may
// ignore a failure.
Status save_batch(const db::Storage& storage, const std::string& id, const std::string& account_id,
                  const std::string& type, const std::string& label, const std::string& created_at,
                  const std::vector<json>& records);
// {id, accountId, type, label, createdAt, count, records, undone, undoneAt}; none when there is
// no such row or it cannot be read.
std::optional<json> load_batch(const db::Storage& storage, const std::string& id);

// Deletes every record of the batch on e-Kinerja, one by one, on the account's DevTools port,
// each through the delete call its kind registered in `kinds`. At the end the batch keeps only
// the records still left there (those that failed or were not reached), in the same statement
// that marks it undone when none is left; so another undo sends only those. A failure of that
// statement is an "err" line of the job. Runs as a job body (start_job_thread).
void run_undo_job(const JobEnv& env, const db::Storage& storage, cdp::CdpContext& ctx,
                  const UndoRegistry& kinds, const std::string& job_id, const std::string& batch_id,
                  const json& records, std::int64_t port);

// What the send-history routes work with: the batches, the e-Kinerja road and the record kinds
// the undo deletes through, and the job parts of the undo job.
struct HistoryContext {
  db::Storage& storage;
  cdp::CdpContext& cdp;
  const UndoRegistry& kinds;
  JobEnv jobs;
};

// GET /api/batches: the active account's newest 80 batches, without their records; recordCount
// is the stored count (what an undo would still delete).
http::Reply handle_batches_list(const HistoryContext& ctx, const http::Request& req);
// POST /api/batches/undo {"id"}: starts the undo job; {"ok": true, "jobId"}. While an undo of the
// batch is running, its job id is the answer and no second job starts.
http::Reply handle_batches_undo(const HistoryContext& ctx, const http::Request& req);

}  // namespace sembrani::jobs
