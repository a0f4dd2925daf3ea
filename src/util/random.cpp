/*
 * Seeds one Mersenne Twister per thread from random_device at its first call, so drawing needs no
 * lock.
 */
#include "util/random.h"

#include <random>

namespace sembrani {

RandomSource real_random_source() {
  return [] {
    thread_local std::mt19937_64 gen{[] {
      std::random_device rd;
      std::seed_seq seq{rd(), rd(), rd(), rd()};
      return std::mt19937_64(seq);
    }()};
    return static_cast<std::uint64_t>(gen());
  };
}

}  // namespace sembrani
