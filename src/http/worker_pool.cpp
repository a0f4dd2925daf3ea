#include "http/worker_pool.h"

#include <thread>
#include <vector>

namespace sembrani::http {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Current {
  WorkerPool* pool = nullptr;
  void* slot = nullptr;
};
thread_local Current current;

}  // namespace

WorkerPool::WorkerPool(boost::asio::io_context& io, std::size_t threads, std::size_t runners,
                       std::chrono::milliseconds stuck_after)
    : io_(io),
      threads_(threads < 1 ? 1 : threads),
      stuck_after_(stuck_after),
      slots_(std::make_unique<Slot[]>(threads_)),
      free_places_(runners < 1 ? 1 : (runners > threads_ ? threads_ : runners)) {}

void WorkerPool::run() {
  std::vector<std::thread> others;
  for (std::size_t i = 1; i < threads_; ++i) others.emplace_back([this, i] { serve(slots_[i]); });
  std::thread watchdog([this] { watch(); });
  serve(slots_[0]);
  for (auto& t : others) t.join();
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  watch_.notify_all();
  watchdog.join();
}

void WorkerPool::serve(Slot& me) {
  current = {this, &me};
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      idle_.wait(lock, [&] { return stopped_ || free_places_ > 0; });
      if (stopped_) break;
      --free_places_;
    }
    me.replaced.store(false);
    me.runner.store(true);
    bool io_stopped = false;
    while (!me.replaced.load()) {
      try {
        if (io_.run_one() == 0) {
          io_stopped = true;
          break;
        }
      } catch (...) {
        // A step that threw (out of memory) loses its connection; the others go on.
      }
    }
    me.runner.store(false);
    if (io_stopped) {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      idle_.notify_all();
      watch_.notify_all();
      break;
    }
    // Replaced while in a handler: the place went to another thread; wait for one of our own.
  }
  current = {};
}

void WorkerPool::handler_begins(Slot& me) {
  me.handler_since.store(now_ns());
  begun_.fetch_add(1);
  // Sequentially consistent with the watchdog's own store of asleep_ and its look at the slots:
  // either it sees this handler, or this sees it asleep and wakes it.
  if (asleep_.load()) {
    std::lock_guard lock(mutex_);
    asleep_.store(false);
    watch_.notify_one();
  }
}

WorkerPool::Handler::Handler() {
  if (current.pool) current.pool->handler_begins(*static_cast<WorkerPool::Slot*>(current.slot));
}

WorkerPool::Handler::~Handler() {
  if (current.pool) static_cast<WorkerPool::Slot*>(current.slot)->handler_since.store(0);
}

void WorkerPool::watch() {
  const std::int64_t stuck_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(stuck_after_).count();
  std::unique_lock lock(mutex_);
  auto quiet_since = Clock::now();
  std::uint64_t last_begun = begun_.load();
  // True when some thread is inside a handler; hands on the place of each that is stuck.
  auto look = [&] {
    bool busy = false;
    std::int64_t now = now_ns();
    for (std::size_t i = 0; i < threads_; ++i) {
      Slot& s = slots_[i];
      std::int64_t since = s.handler_since.load();
      if (since == 0) continue;
      busy = true;
      if (s.runner.load() && !s.replaced.load() && now - since >= stuck_ns) {
        s.replaced.store(true);
        ++free_places_;
        idle_.notify_one();
      }
    }
    return busy;
  };
  while (!stopped_) {
    if (asleep_.load()) {
      watch_.wait(lock, [&] { return stopped_ || !asleep_.load(); });
      quiet_since = Clock::now();
      continue;
    }
    watch_.wait_for(lock, stuck_after_);
    if (stopped_) break;
    bool busy = look();
    std::uint64_t begun = begun_.load();
    if (busy || begun != last_begun) quiet_since = Clock::now();
    last_begun = begun;
    if (Clock::now() - quiet_since > std::chrono::seconds(1)) {
      asleep_.store(true);
      // A handler that began between the look and the store above has not seen asleep_.
      if (look() || begun_.load() != last_begun) asleep_.store(false);
    }
  }
}

}  // namespace sembrani::http
