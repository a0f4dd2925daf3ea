// The background-job records shared by the registry, the job routes and every job body.
// In memory only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace sembrani::jobs {

struct JobLogEntry {
  std::string t;      // "%H:%M:%S" UTC
  std::string level;  // "ok", "err" or "warn"
  std::string message;
};

struct Job {
  std::string id;
  std::string type;
  std::string status = "running";  // "running", then "done", "cancelled" or "error"
  std::string started_at;
  std::optional<std::string> finished_at;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  std::uint64_t ok_count = 0;
  std::uint64_t fail_count = 0;
  std::uint64_t skip_count = 0;
  std::uint64_t created_count = 0;
  std::deque<JobLogEntry> logs;  // oldest first, at most kJobLogCap
  bool cancel = false;
  // What the job works on when only one job may work on it at a time (an undo: its batch id);
  // empty otherwise. Not part of the status reply.
  std::string subject;
};

struct JobRegistry {
  std::optional<std::string> current;  // the most recently created job, never cleared
  std::map<std::string, Job> jobs;
};

}  // namespace sembrani::jobs
