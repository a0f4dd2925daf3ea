// What the action-plan, evidence and realisation routes work with: the accounts, the e-Kinerja
// road, and the clock, sleeper and random source of the paced writes (paced_writes.h).
// References into state that outlives every request.
#pragma once

#include "cdp/context.h"
#include "db/storage.h"
#include "util/random.h"
#include "util/time.h"

namespace sembrani::renaksi {

struct RenaksiContext {
  db::Storage& storage;
  cdp::CdpContext& cdp;
  const Clock& clock;
  const Sleeper& sleeper;
  const RandomSource& random;
};

}  // namespace sembrani::renaksi
