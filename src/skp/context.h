// What the SKP routes work with: the accounts, the e-Kinerja road, and the clock and sleeper of
// the rows they write and of their waits on e-Kinerja's own queues. References into state that
// outlives every request. The print routes take PrintContext (print_pages.h) instead.
#pragma once

#include "cdp/context.h"
#include "db/storage.h"
#include "util/time.h"

namespace sembrani::skp {

struct SkpContext {
  db::Storage& storage;
  cdp::CdpContext& cdp;
  const Clock& clock;
  const Sleeper& sleeper;
};

}  // namespace sembrani::skp
