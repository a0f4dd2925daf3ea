// The send history: every job that creates records on e-Kinerja records them in one batch (a row
// of `batches`) as it creates them, so that an undo job can delete them again, also when the job
// never ended (the program was killed or quit). Batches belong to their account and go with it.
// The database lock and the job-registry lock are taken one at a time, never both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cdp/context.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"
#include "jobs/jobs.h"
#include "jobs/undo_registry.h"
#include "util/failure.h"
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
inline constexpr const char* kBatchUnreadable =
    "Riwayat kiriman {} tidak bisa dibaca dari penyimpanan lokal ({}).";
inline constexpr const char* kBatchColumnUnreadable = "kolom {} rusak";
inline constexpr const char* kUndoRecordOk = "Dibatalkan ({})";
inline constexpr const char* kUndoRecordGone = "Sudah tidak ada di e-Kinerja ({}): dianggap batal.";
inline constexpr const char* kUndoRecordFailed = "Gagal batal: {}";
inline constexpr const char* kUndoRecordIncomplete = "data rekaman tidak lengkap ({} kosong).";
inline constexpr const char* kUndoRemaining =
    "{} data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi.";
inline constexpr const char* kUndoWriteBackFailed = "Riwayat kiriman gagal diperbarui: {}";

// What a batch is called and whose it is, fixed when its job starts.
struct BatchInfo {
  std::string id;  // a job's batch has the job's id
  std::string account_id;
  std::string type;        // the job's type
  std::string created_at;  // when the job started
  // The label for this many created records.
  std::function<std::string(std::size_t)> label;
};

// Records a job's created records one by one, each as soon as it exists: the first creates the
// batch row, every later one is appended to it in one statement. Appending never replaces what
// the row holds (an undo may be removing records from it meanwhile) and clears an undone mark,
// since the batch holds something to undo again. One job owns it; not thread-safe.
class BatchRecorder {
 public:
  BatchRecorder(const db::Storage& storage, BatchInfo info);

  Status add(const BatchRecord& record);
  // Records handed to add, stored or not.
  std::size_t created() const { return created_; }
  const BatchInfo& info() const { return info_; }

 private:
  const db::Storage* storage_;
  BatchInfo info_;
  std::size_t created_ = 0;
};

// {id, accountId, type, label, createdAt, count, records, undone, undoneAt}. Failures: NotFound
// kBatchNotFound (no such row), Unreadable (a column of the wrong type) and Storage (the database
// failed), both naming the batch: a row that cannot be read is never "not found".
LocalResult<json> load_batch(const db::Storage& storage, const std::string& id);

// Deletes every record of the batch on e-Kinerja, one by one, on the account's DevTools port,
// each through the delete call its kind registered in `kinds`. A record the service answers
// "not found" for is already gone: it counts as undone. After each record that is gone the batch
// row loses it (records appended meanwhile stay), so an undo that never ends leaves exactly what
// is still there; when none is left the batch is marked undone. A failure of that write is an
// "err" line of the job. Runs as a job body (start_job_thread).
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
// is the stored count (what an undo would still delete). A row with a column that cannot be read
// is listed with that member null.
http::Reply handle_batches_list(const HistoryContext& ctx, const http::Request& req);
// POST /api/batches/undo {"id"}: starts the undo job; {"ok": true, "jobId"}. While an undo of the
// batch is running, its job id is the answer and no second job starts. An unknown id answers 404,
// a row that cannot be read 500 naming it.
http::Reply handle_batches_undo(const HistoryContext& ctx, const http::Request& req);

}  // namespace sembrani::jobs
