#include "jobs/jobs.h"

#include <fmt/format.h>

#include <atomic>
#include <limits>
#include <thread>

#include "util/ids.h"

namespace sembrani::jobs {

using http::Reply;
using http::Request;

namespace {

std::atomic<std::size_t> g_running_job_threads{0};

json log_entry_json(const JobLogEntry& e) {
  return {{"t", e.t}, {"level", e.level}, {"message", e.message}};
}

}  // namespace

bool job_ended(const Job& job) {
  return job.status != kJobRunning;
}

std::string create_job(JobRegistry& registry, std::string_view type, std::uint64_t total,
                       const Clock& clock) {
  std::string id = make_id("job", clock);
  std::string started_at = rfc3339(clock.wall());

  while (registry.jobs.size() >= kJobRegistryCap) {
    auto oldest = registry.jobs.end();
    for (auto it = registry.jobs.begin(); it != registry.jobs.end(); ++it) {
      if (!job_ended(it->second)) continue;
      if (oldest == registry.jobs.end() || it->second.started_at < oldest->second.started_at)
        oldest = it;
    }
    if (oldest == registry.jobs.end()) break;
    registry.jobs.erase(oldest);
  }

  Job job;
  job.id = id;
  job.type = std::string(type);
  job.started_at = std::move(started_at);
  job.total = total;
  registry.jobs.insert_or_assign(id, std::move(job));
  registry.current = id;
  return id;
}

Job* find_job(JobRegistry& registry, const std::string& id) {
  auto it = registry.jobs.find(id);
  return it == registry.jobs.end() ? nullptr : &it->second;
}

std::optional<std::string> find_running_job(const JobRegistry& registry, std::string_view type,
                                            std::string_view subject) {
  for (const auto& [id, job] : registry.jobs)
    if (!job_ended(job) && job.type == type && job.subject == subject) return id;
  return std::nullopt;
}

bool job_cancel_requested(const JobRegistry& registry, const std::string& id) {
  auto it = registry.jobs.find(id);
  return it == registry.jobs.end() || it->second.cancel;
}

void append_job_log(JobRegistry& registry, const std::string& id, std::string_view level,
                    std::string message, const Clock& clock) {
  Job* job = find_job(registry, id);
  if (!job) return;
  job->logs.push_back({utc_hms(clock.wall()), std::string(level), std::move(message)});
  while (job->logs.size() > kJobLogCap) job->logs.pop_front();
}

void record_job_step(JobRegistry& registry, const std::string& id, bool ok, std::string message,
                     const Clock& clock, bool created, std::string_view level) {
  Job* job = find_job(registry, id);
  if (!job) return;
  job->done += 1;
  (ok ? job->ok_count : job->fail_count) += 1;
  if (created) job->created_count += 1;
  if (level.empty()) level = ok ? kLogOk : kLogErr;
  append_job_log(registry, id, level, std::move(message), clock);
}

void finish_job(JobRegistry& registry, const std::string& id, std::string finished_at) {
  Job* job = find_job(registry, id);
  if (!job || job_ended(*job)) return;
  job->status = job->cancel ? kJobCancelled : kJobDone;
  job->finished_at = std::move(finished_at);
}

json job_status_json(const Job& job) {
  json logs = json::array();
  std::size_t skip =
      job.logs.size() > kJobStatusLogLines ? job.logs.size() - kJobStatusLogLines : 0;
  for (std::size_t i = skip; i < job.logs.size(); ++i) logs.push_back(log_entry_json(job.logs[i]));
  return {{"id", job.id},
          {"type", job.type},
          {"status", job.status},
          {"total", job.total},
          {"done", job.done},
          {"okCount", job.ok_count},
          {"failCount", job.fail_count},
          {"skipCount", job.skip_count},
          {"createdCount", job.created_count},
          {"startedAt", job.started_at},
          {"finishedAt", job.finished_at ? json(*job.finished_at) : json(nullptr)},
          {"logs", std::move(logs)}};
}

std::uint64_t uniform_pause_ms(std::uint64_t min_ms, std::uint64_t max_ms,
                               const std::function<std::uint64_t()>& next) {
  if (max_ms <= min_ms) return min_ms;
  std::uint64_t span = max_ms - min_ms;
  if (span == std::numeric_limits<std::uint64_t>::max()) return next();
  // Widening multiplication maps a 64-bit word onto [0, span]; the words whose low half falls
  // below 2^64 mod (span + 1) would make some results more likely, so they are drawn again.
  const std::uint64_t range = span + 1;
  unsigned __int128 m = static_cast<unsigned __int128>(next()) * range;
  auto low = static_cast<std::uint64_t>(m);
  if (low < range) {
    const std::uint64_t threshold = (0 - range) % range;
    while (low < threshold) {
      m = static_cast<unsigned __int128>(next()) * range;
      low = static_cast<std::uint64_t>(m);
    }
  }
  return min_ms + static_cast<std::uint64_t>(m >> 64);
}

std::chrono::milliseconds random_delay(const Sleeper& sleeper, const RandomSource& random,
                                       std::uint64_t min_ms, std::uint64_t max_ms) {
  std::uint64_t ms = uniform_pause_ms(min_ms, max_ms, random);
  auto pause = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
  sleeper(pause);
  return pause;
}

void start_job_thread(const JobEnv& env, std::string job_id, std::function<void()> body) {
  Guarded<JobRegistry>& registry = env.registry;
  const Clock& clock = env.clock;
  g_running_job_threads.fetch_add(1);
  auto run = [&registry, &clock, id = job_id, body = std::move(body)] {
    try {
      try {
        body();
      } catch (const std::exception& e) {
        std::string message = fmt::format(kJobCrashed, e.what());
        registry.with(
            [&](JobRegistry& r) { append_job_log(r, id, kLogErr, std::move(message), clock); });
      } catch (...) {
        registry.with(
            [&](JobRegistry& r) { append_job_log(r, id, kLogErr, kJobCrashedUnknown, clock); });
      }
      std::string now = rfc3339(clock.wall());
      registry.with([&](JobRegistry& r) { finish_job(r, id, std::move(now)); });
    } catch (...) {
      // Not even the log line could be written; the job stays as it is, the process lives on.
    }
    // Last: nothing of the shared state is touched after this.
    g_running_job_threads.fetch_sub(1);
  };
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::exception& e) {
    // No thread could be started: the job ends at once with the reason in its log.
    g_running_job_threads.fetch_sub(1);
    std::string message = fmt::format(kJobCrashed, e.what());
    std::string now = rfc3339(clock.wall());
    registry.with([&](JobRegistry& r) {
      append_job_log(r, job_id, kLogErr, std::move(message), clock);
      finish_job(r, job_id, std::move(now));
    });
  }
}

// Declared only for the tests (tests/support/job_threads.h).
std::size_t running_job_threads() {
  return g_running_job_threads.load();
}

Reply handle_jobs_status(const JobEnv& env, const Request& req) {
  auto query = http::read_query(req);
  if (!query) return std::move(query).error();
  std::optional<std::string> wanted;
  if (auto it = query->find("id"); it != query->end()) wanted = it->second;
  json job = env.registry.with([&](JobRegistry& r) -> json {
    std::optional<std::string> id = wanted ? wanted : r.current;
    if (!id) return nullptr;
    const Job* found = find_job(r, *id);
    return found ? job_status_json(*found) : json(nullptr);
  });
  return http::json_ok({{"job", std::move(job)}});
}

Reply handle_jobs_cancel(const JobEnv& env, const Request& req) {
  auto body = http::read_optional_json_body(req);
  if (!body) return std::move(body).error();
  std::optional<std::string> wanted = *body ? text_of(**body, "id") : std::nullopt;
  env.registry.with([&](JobRegistry& r) {
    std::optional<std::string> id = wanted ? wanted : r.current;
    if (!id) return;
    if (Job* job = find_job(r, *id)) job->cancel = true;
    append_job_log(r, *id, kLogWarn, kCancelRequested, env.clock);
  });
  return http::json_ok();
}

}  // namespace sembrani::jobs
