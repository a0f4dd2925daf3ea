// The one way a running job reports: whether it was asked to stop, its steps, log lines and
// skipped rows into the registry, its pauses, the records it creates into its send-history
// batch (each as soon as it exists, so a program killed or quit half-way leaves every created
// record undoable), and its end. Every call takes the registry lock for one short step and holds
// no lock on return; the database is written only by record(). One job body owns its reporter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/storage.h"
#include "jobs/history.h"
#include "jobs/jobs.h"
#include "jobs/undo_registry.h"

namespace sembrani::jobs {

// Said when a created record could not be written into the batch: it is on e-Kinerja, but no
// undo will remove it.
inline constexpr const char* kBatchNotSaved =
    "Riwayat kiriman gagal disimpan, jadi kiriman ini tidak bisa dibatalkan dari riwayat: {}";

class JobReporter {
 public:
  // A job that creates nothing to undo.
  JobReporter(const JobEnv& env, std::string job_id);
  // A job whose created records go into the batch `batch` describes (its id: the job's).
  JobReporter(const JobEnv& env, std::string job_id, const db::Storage& storage, BatchInfo batch);

  const std::string& job_id() const { return id_; }

  // True once the job's cancel flag is set (or the job is gone); stays true from then on.
  bool cancelled();
  // Sets the cancel flag itself (an early stop) with a "warn" line saying why.
  void stop(std::string line);
  // One finished step: done + 1, okCount or failCount + 1, createdCount + 1 when it created
  // something, and its line ("ok" or "err", or `level` when given).
  void step(bool ok, std::string line, bool created = false, std::string_view level = {});
  // A log line that is no step.
  void log(std::string_view level, std::string line);
  // A row that is not written (left out, or there already): skipCount + 1, no step.
  void skip();
  // The job's work could not go on (its first write failed): failCount + 1, the "err" line, and
  // the job ends "error" at once.
  void fail_job(std::string line);
  // A random pause of min_ms to max_ms.
  void pause(std::uint64_t min_ms, std::uint64_t max_ms) const;

  // Adds a created record to the job's batch at once; when it cannot be stored the job's log
  // says so (kBatchNotSaved). Gives whether it was stored.
  bool record(const BatchRecord& record);
  // Records handed to record(), stored or not.
  std::size_t recorded() const { return batch_ ? batch_->created() : 0; }

  // Ends the job unless it has ended already: "cancelled" when its flag is set, else "done", at
  // finished_at (now when empty).
  void finish(std::string finished_at = {});

 private:
  JobEnv env_;
  std::string id_;
  bool cancelled_ = false;
  std::optional<BatchRecorder> batch_;
};

}  // namespace sembrani::jobs
