// Time that passes only when the program sleeps: a clock whose wall and monotonic readings move
// forward by exactly what its sleeper was asked to wait, and the sleeper itself, which returns
// at once. Waits inside a request (a queue polled every 1.4 s for 45 s) then run through all
// their steps in no real time, and a test can tell when each step happened. Thread-safe; copies
// of the clock and sleeper share one time line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/time.h"

namespace sembrani::testing {

class VirtualTime {
 public:
  // Wall time starts at this Unix second (2026-12-31 00:00:00 UTC by default).
  explicit VirtualTime(std::int64_t start_unix_seconds = 1798675200);

  Clock clock() const;
  Sleeper sleeper() const;

  // Moves time on without a sleep (as a slow answer of a service would).
  void advance(std::chrono::milliseconds by) const;
  // Virtual time passed since the start.
  std::chrono::milliseconds elapsed() const;
  // Every wait the sleeper was asked for, in order.
  std::vector<std::chrono::milliseconds> sleeps() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace sembrani::testing
