// The random source behind the pauses of jobs: a function giving uniformly random 64-bit words.
// Injected like the clock and the sleeper, so a test can fix the pauses it sees.
#pragma once

#include <cstdint>
#include <functional>

namespace sembrani {

using RandomSource = std::function<std::uint64_t()>;

// Words from a generator of the calling thread, seeded once per thread from the system's
// entropy; safe to call from every thread at once.
RandomSource real_random_source();

}  // namespace sembrani
