#include "jobs/reporter.h"

#include <fmt/format.h>

namespace sembrani::jobs {

JobReporter::JobReporter(const JobEnv& env, std::string job_id)
    : env_(env), id_(std::move(job_id)) {}

JobReporter::JobReporter(const JobEnv& env, std::string job_id, const db::Storage& storage,
                         BatchInfo batch)
    : env_(env), id_(std::move(job_id)), batch_(std::in_place, storage, std::move(batch)) {}

bool JobReporter::cancelled() {
  cancelled_ = cancelled_ || env_.registry.with([&](const JobRegistry& r) {
    return job_cancel_requested(r, id_);
  });
  return cancelled_;
}

void JobReporter::stop(std::string line) {
  env_.registry.with([&](JobRegistry& r) {
    if (Job* job = find_job(r, id_)) job->cancel = true;
    append_job_log(r, id_, kLogWarn, std::move(line), env_.clock);
  });
  cancelled_ = true;
}

void JobReporter::step(bool ok, std::string line, bool created, std::string_view level) {
  env_.registry.with([&](JobRegistry& r) {
    record_job_step(r, id_, ok, std::move(line), env_.clock, created, level);
  });
}

void JobReporter::log(std::string_view level, std::string line) {
  env_.registry.with(
      [&](JobRegistry& r) { append_job_log(r, id_, level, std::move(line), env_.clock); });
}

void JobReporter::skip() {
  env_.registry.with([&](JobRegistry& r) {
    if (Job* job = find_job(r, id_)) job->skip_count += 1;
  });
}

void JobReporter::fail_job(std::string line) {
  env_.registry.with([&](JobRegistry& r) {
    if (Job* job = find_job(r, id_)) {
      job->status = kJobError;
      job->fail_count += 1;
      job->finished_at = rfc3339(env_.clock.wall());
    }
    append_job_log(r, id_, kLogErr, std::move(line), env_.clock);
  });
}

void JobReporter::pause(std::uint64_t min_ms, std::uint64_t max_ms) const {
  random_delay(env_.sleeper, env_.random, min_ms, max_ms);
}

bool JobReporter::record(const BatchRecord& record) {
  if (!batch_) return false;
  Status saved = batch_->add(record);
  if (!saved) log(kLogErr, fmt::format(kBatchNotSaved, saved.error()));
  return saved.has_value();
}

void JobReporter::finish(std::string finished_at) {
  if (finished_at.empty()) finished_at = rfc3339(env_.clock.wall());
  env_.registry.with([&](JobRegistry& r) { finish_job(r, id_, std::move(finished_at)); });
}

}  // namespace sembrani::jobs
