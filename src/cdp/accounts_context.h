// What the account, sign-in and browser routes work with: the account rows, the e-Kinerja road
// (status probes, the token cache, the browser's environment), the clock of the rows they write
// and the renewal-error map they read and clear. References into state that outlives every
// request; the map has its own lock.
#pragma once

#include <map>
#include <string>

#include "cdp/context.h"
#include "db/storage.h"
#include "util/guarded.h"
#include "util/time.h"

namespace sembrani::cdp {

using RenewalErrors = Guarded<std::map<std::string, std::string>>;  // account id -> message

struct AccountsContext {
  db::Storage& storage;
  CdpContext& cdp;
  const Clock& clock;
  RenewalErrors& renewal_errors;
};

}  // namespace sembrani::cdp
