// A program started by a test: argument vector (never a shell), our environment with some
// variables replaced, standard output through a pipe, standard error into a private temporary
// file. The destructor ends the process by its pid (SIGTERM, then SIGKILL after a grace period)
// and reaps it. Not thread-safe; one test thread owns it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sembrani::testing {

class ChildProcess {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;

  // argv[0] is the program's path. Throws std::runtime_error when it cannot be started.
  explicit ChildProcess(std::vector<std::string> argv, Env env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output without its "\n"; none at its end or when the time passes.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // Everything left on standard output until it ends or the time passes.
  std::string read_rest(std::chrono::milliseconds limit);
  // Reads lines until "PORT <n>"; throws, with the standard error text, when none comes.
  std::uint16_t wait_for_port(std::chrono::milliseconds limit = std::chrono::seconds(20));
  std::string stderr_text() const;

  // Waits for the process to end by itself: its exit code, or 128 + the signal that ended it;
  // none when the time passes.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // SIGTERM to the pid, SIGKILL when it is still there after the grace period; the exit code as
  // wait gives it.
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string pending_;
  bool out_ended_ = false;
  std::filesystem::path stderr_path_;
  std::optional<int> exit_code_;
};

}  // namespace sembrani::testing
