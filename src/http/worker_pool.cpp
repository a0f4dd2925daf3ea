#include "http/worker_pool.h"

#include <utility>

namespace sembrani::http {

WorkerPool::WorkerPool(std::size_t bound, std::size_t kept, std::chrono::milliseconds idle_end)
    : bound_(bound < 1 ? 1 : bound), kept_(kept), idle_end_(idle_end) {}

WorkerPool::~WorkerPool() {
  stop();
}

bool WorkerPool::submit(std::function<void()> task) {
  Threads ended;
  bool taken = true;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    tasks_.push_back(std::move(task));
    ended.swap(finished_);
    // Each idle thread takes one of the waiting tasks; a task left over gets a new thread.
    if (tasks_.size() > idle_ && running_.size() < bound_) {
      Threads::iterator me = running_.end();
      try {
        me = running_.emplace(running_.end());
        // The thread reaches `me` only under the lock, once it holds its std::thread.
        *me = std::thread([this, me] { serve(me); });
      } catch (...) {
        // Out of threads or memory for now. An entry without a thread would keep stop() waiting
        // for it forever, so it goes; a thread that exists takes the task when it is free.
        if (me != running_.end()) running_.erase(me);
        if (running_.empty()) {
          tasks_.pop_back();
          taken = false;
        }
      }
    }
    if (taken) work_.notify_one();
  }
  // They have left the pool: this waits only for their exit (also when the task was refused,
  // since a joinable std::thread must not be destroyed).
  for (auto& t : ended) t.join();
  return taken;
}

void WorkerPool::serve(Threads::iterator me) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool waited_out = !work_.wait_for(lock, idle_end_, [&] { return stopped_ || !tasks_.empty(); });
    --idle_;
    if (stopped_ || (waited_out && running_.size() > kept_)) break;
    if (tasks_.empty()) continue;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
    task = nullptr;  // what it holds goes before the next wait
    lock.lock();
  }
  finished_.splice(finished_.end(), running_, me);
  gone_.notify_all();
}

void WorkerPool::stop() {
  std::deque<std::function<void()>> dropped;
  Threads ended;
  {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    dropped.swap(tasks_);
    work_.notify_all();
    gone_.wait(lock, [&] { return running_.empty(); });
    ended.swap(finished_);
  }
  for (auto& t : ended) t.join();
  // What the dropped tasks hold is released here, outside the lock.
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(mutex_);
  return running_.size();
}

}  // namespace sembrani::http
