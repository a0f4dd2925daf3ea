/*
 * Builds ids whose four random hex digits separate those made in one millisecond.
 */
#include "util/ids.h"

#include <fmt/format.h>

#include "util/crypto.h"

namespace sembrani {

std::string make_id(std::string_view prefix, const Clock& clock) {
  return fmt::format("{}_{}_{}", prefix, clock.unix_millis(), crypto::uuid_v4().substr(0, 4));
}

}  // namespace sembrani
