// The job records of e-Kinerja's server-side queues (the teacher-platform synchronisation and the
// assessment PDF) and the wait for one inside a request. The wait runs on the clock and sleeper
// it is given (the program's, or a test's virtual ones) and holds no lock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/time.h"

namespace sembrani::skp {

// The job number of a queue reply: `job_id` when that member is present, else `id`; it must be a
// text, and a `job_id` of another type is not replaced by `id`. None for data that is no object.
std::optional<std::string> server_job_number(const json& data);

// Both queues are polled alike: a status read after every interval, until the deadline, counted
// on the monotonic clock from the moment the job number arrived.
struct QueueWait {
  std::chrono::milliseconds deadline{45000};
  std::chrono::milliseconds interval{1400};
};

// Waits one interval, then asks `poll` for a verdict, for as long as the deadline has not passed
// before the wait; none when it passed. The deadline is tested only before each wait, so the
// last poll may come up to one interval (plus the poll itself) after it.
template <class T>
std::optional<T> wait_for_server_job(const Clock& clock, const Sleeper& sleeper, QueueWait wait,
                                     const std::function<std::optional<T>()>& poll) {
  const MonoTime deadline = clock.mono() + wait.deadline;
  while (clock.mono() < deadline) {
    sleeper(wait.interval);
    if (auto verdict = poll()) return verdict;
  }
  return std::nullopt;
}

}  // namespace sembrani::skp
