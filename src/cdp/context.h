// What every e-Kinerja call needs: the HTTP client for the service, the token cache keyed by
// DevTools port, the built-in endpoints, the remote overrides, the clock and the pause used
// between retries. One per program, inside AppState.
#pragma once

#include "app/settings.h"
#include "cdp/origin.h"
#include "db/token_cache.h"
#include "util/http_client.h"
#include "util/time.h"

namespace sembrani::cdp {

struct CdpContext {
  HttpClient client;
  db::TokenMap tokens;
  const app::BuiltinSettings& settings;
  RemoteValues& remote;
  const Clock& clock;
  Sleeper sleeper;
};

}  // namespace sembrani::cdp
