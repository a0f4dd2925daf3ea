/*
 * Keeps one time line in a mutex-guarded State: a start point for each clock plus one elapsed
 * amount. The lambdas handed out hold their own shared pointer to it, so they keep working after
 * the VirtualTime object is gone. A sleep of 1400 ms moves both readings by 1.4 s and adds an
 * entry to the list; advance moves them without one.
 */
#include "support/virtual_time.h"

#include <mutex>

namespace sembrani::testing {

struct VirtualTime::State {
  std::mutex mu;
  WallTime wall_start;
  MonoTime mono_start = std::chrono::steady_clock::now();
  std::chrono::milliseconds elapsed{0};
  std::vector<std::chrono::milliseconds> sleeps;
};

VirtualTime::VirtualTime(std::int64_t start_unix_seconds) : state_(std::make_shared<State>()) {
  state_->wall_start = WallTime{std::chrono::seconds(start_unix_seconds)};
}

Clock VirtualTime::clock() const {
  Clock c;
  c.wall = [s = state_] {
    std::lock_guard lock(s->mu);
    return s->wall_start + s->elapsed;
  };
  c.mono = [s = state_] {
    std::lock_guard lock(s->mu);
    return s->mono_start + s->elapsed;
  };
  return c;
}

Sleeper VirtualTime::sleeper() const {
  return [s = state_](std::chrono::milliseconds ms) {
    std::lock_guard lock(s->mu);
    s->elapsed += ms;
    s->sleeps.push_back(ms);
  };
}

void VirtualTime::advance(std::chrono::milliseconds by) const {
  std::lock_guard lock(state_->mu);
  state_->elapsed += by;
}

std::chrono::milliseconds VirtualTime::elapsed() const {
  std::lock_guard lock(state_->mu);
  return state_->elapsed;
}

std::vector<std::chrono::milliseconds> VirtualTime::sleeps() const {
  std::lock_guard lock(state_->mu);
  return state_->sleeps;
}

}  // namespace sembrani::testing
