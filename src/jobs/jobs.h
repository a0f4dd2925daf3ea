// Background jobs: the registry operations every job body uses, the status and cancel routes,
// and the start of a job body on a detached thread of its own (never the HTTP worker pool).
// Every registry operation below takes the registry contents while the caller holds its lock
// (registry.with), except random_delay and start_job_thread, which must be called with no lock
// held at all. A job body reports through its JobReporter (jobs/reporter.h), which does so.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/reply.h"
#include "http/request.h"
#include "jobs/job_types.h"
#include "util/guarded.h"
#include "util/json.h"
#include "util/random.h"
#include "util/result.h"
#include "util/time.h"

namespace sembrani::jobs {

inline constexpr const char* kJobRunning = "running";
inline constexpr const char* kJobDone = "done";
inline constexpr const char* kJobCancelled = "cancelled";
// Set by a body itself when its work could not even begin (the SKP builder).
inline constexpr const char* kJobError = "error";

inline constexpr const char* kLogOk = "ok";
inline constexpr const char* kLogErr = "err";
inline constexpr const char* kLogWarn = "warn";

inline constexpr std::size_t kJobLogCap = 300;
inline constexpr std::size_t kJobStatusLogLines = 60;
// Ended jobs are evicted to keep the registry at this size; running jobs never are.
inline constexpr std::size_t kJobRegistryCap = 20;

inline constexpr const char* kCancelRequested = "Pembatalan diminta oleh pengguna...";
inline constexpr const char* kJobCrashed = "Proses berhenti karena kesalahan internal: {}";
inline constexpr const char* kJobCrashedUnknown = "Proses berhenti karena kesalahan internal.";

// What every job body uses besides its own input: the registry it reports into, the clock of its
// times, and the sleeper and random source of its pauses. References into the shared state,
// which outlives every job.
struct JobEnv {
  Guarded<JobRegistry>& registry;
  const Clock& clock;
  const Sleeper& sleeper;
  const RandomSource& random;
};

// Every status other than "running" ("done", "cancelled", "error") means the job has ended.
bool job_ended(const Job& job);

// Registers a running job of this type and planned step count, makes it the current job and
// gives its id. Evicts the oldest ended jobs first while the registry holds kJobRegistryCap.
std::string create_job(JobRegistry& registry, std::string_view type, std::uint64_t total,
                       const Clock& clock);
// The job for update, or null when it is not (or no longer) in the registry.
Job* find_job(JobRegistry& registry, const std::string& id);
// The id of a running job of this type working on this subject (Job::subject), if any.
std::optional<std::string> find_running_job(const JobRegistry& registry, std::string_view type,
                                            std::string_view subject);
// True when the job's cancel flag is set, and when the job is gone (an evicted job stops).
bool job_cancel_requested(const JobRegistry& registry, const std::string& id);
// Appends {t, level, message}, keeping the newest kJobLogCap lines; nothing when the job is gone.
void append_job_log(JobRegistry& registry, const std::string& id, std::string_view level,
                    std::string message, const Clock& clock);
// One finished step: done + 1, okCount or failCount + 1, createdCount + 1 when the step created
// something, and its log line ("ok" or "err", or `level` when given).
void record_job_step(JobRegistry& registry, const std::string& id, bool ok, std::string message,
                     const Clock& clock, bool created = false, std::string_view level = {});
// Ends a job that is still running: "cancelled" when its flag is set, else "done". A job that
// has already ended (a body that set "error" itself) or is gone is left alone.
void finish_job(JobRegistry& registry, const std::string& id, std::string finished_at);

// The job as the status route answers it, with only the newest kJobStatusLogLines log lines.
json job_status_json(const Job& job);

// A whole number of milliseconds drawn uniformly from [min_ms, max_ms] (exactly min_ms when
// max_ms is below it). `next` gives uniformly random 64-bit words; the draw rejects the words
// that would favour some results, so no value is more likely than another.
std::uint64_t uniform_pause_ms(std::uint64_t min_ms, std::uint64_t max_ms,
                               const std::function<std::uint64_t()>& next);
// Pauses the calling job for uniform_pause_ms drawn from `random` and gives the pause chosen.
std::chrono::milliseconds random_delay(const Sleeper& sleeper, const RandomSource& random,
                                       std::uint64_t min_ms, std::uint64_t max_ms);

// Runs a job body on a detached thread of its own. The body ends its job with finish_job (or
// sets "error"); a job it leaves running is finished here. An exception escaping the body
// becomes an "err" line and the job's normal end, never the end of the process.
void start_job_thread(const JobEnv& env, std::string job_id, std::function<void()> body);

// GET /api/jobs/status?id=: {"ok": true, "job": J or null}; no id: the current job.
http::Reply handle_jobs_status(const JobEnv& env, const http::Request& req);
// POST /api/jobs/cancel {"id"?}: sets the job's cancel flag; always {"ok": true}.
http::Reply handle_jobs_cancel(const JobEnv& env, const http::Request& req);

}  // namespace sembrani::jobs
