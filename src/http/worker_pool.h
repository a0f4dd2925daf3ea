// The threads that run the handlers that may wait (on e-Kinerja, the browser, Gemini, a pause).
// Each such handler takes a thread of its own for as long as it waits, so one waiting handler
// never delays another: the pool grows by a thread whenever a task finds none idle, up to its
// bound, and beyond the bound a task waits in order for the next thread to come free. A thread
// left idle for a while ends, but the first few are kept, so a burst costs a thread start only
// once. No thread is started before the first task.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace sembrani::http {

class WorkerPool {
 public:
  // `bound`: at most this many threads at once (at least 1). `kept`: idle threads that never end;
  // any other ends after `idle_end` without a task.
  explicit WorkerPool(std::size_t bound, std::size_t kept = 4,
                      std::chrono::milliseconds idle_end = std::chrono::seconds(10));
  // stop(), then waits for every thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs the task on a worker, at once when a thread is idle or can be started, else in turn.
  // False when it cannot be run: the pool stopped, or no thread exists and none could be started.
  // A task that throws loses only itself.
  bool submit(std::function<void()> task);

  // Drops the tasks that have not begun and waits until the running ones have ended and every
  // thread is gone. Later tasks are refused.
  void stop();

  // Threads that exist now (for tests and benchmarks).
  std::size_t threads() const;

 private:
  using Threads = std::list<std::thread>;
  void serve(Threads::iterator me);

  const std::size_t bound_;
  const std::size_t kept_;
  const std::chrono::milliseconds idle_end_;

  mutable std::mutex mutex_;
  std::condition_variable work_;  // a task arrived, or the pool stops
  std::condition_variable gone_;  // a thread ended
  std::deque<std::function<void()>> tasks_;
  Threads running_;       // started and not yet ended
  Threads finished_;      // ended, to be joined by the next submit() or stop()
  std::size_t idle_ = 0;  // waiting for a task
  bool stopped_ = false;
};

}  // namespace sembrani::http
