// The local server's threads. Every one of them may serve the server's one io_context and run
// handlers on it, but at most `runners` at a time wait on it or run its steps: more threads
// waiting on one io_context only contend for it, and a step that is not a handler is short. A
// thread that has been inside one handler for `stuck_after` gives its place to an idle thread,
// so a handler waiting on e-Kinerja holds its own thread and nothing else. Only when every
// thread is inside a handler does the io_context wait.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace sembrani::http {

class WorkerPool {
 public:
  WorkerPool(boost::asio::io_context& io, std::size_t threads, std::size_t runners,
             std::chrono::milliseconds stuck_after);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Serves on the calling thread, as one of the pool, and on threads-1 more until the
  // io_context is stopped; then waits for every thread (handlers still running included).
  void run();

  // Brackets one handler on the calling thread; nothing when it is not a pool thread.
  class Handler {
   public:
    Handler();
    ~Handler();
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;
  };

 private:
  struct Slot {
    std::atomic<std::int64_t> handler_since{0};  // steady-clock ns; 0: not in a handler
    std::atomic<bool> runner{false};
    std::atomic<bool> replaced{false};  // its place was given to another thread
  };

  void serve(Slot& me);
  void watch();
  void handler_begins(Slot& me);

  boost::asio::io_context& io_;
  const std::size_t threads_;
  const std::chrono::milliseconds stuck_after_;
  std::unique_ptr<Slot[]> slots_;

  std::mutex mutex_;
  std::condition_variable idle_;   // threads waiting for a place
  std::condition_variable watch_;  // the watchdog's sleep
  std::size_t free_places_;        // under mutex_
  bool stopped_ = false;           // under mutex_
  // The watchdog sleeps without a period after a quiet second; a handler that begins wakes it.
  std::atomic<bool> asleep_{false};
  std::atomic<std::uint64_t> begun_{0};
};

}  // namespace sembrani::http
