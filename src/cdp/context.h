// What every e-Kinerja call needs: the HTTP client for the service, the token cache keyed by
// DevTools port, the built-in endpoints, the remote overrides, the clock and the pause used
// between retries, the time bounds, and the environment the browser is looked up in. One per
// program, inside AppState.
#pragma once

#include <chrono>

#include "cdp/origin.h"
#include "cdp/token_cache.h"
#include "platform/platform.h"
#include "util/http_client.h"
#include "util/settings.h"
#include "util/time.h"

namespace sembrani::cdp {

// Time bounds of one DevTools exchange. The defaults are the program's; tests shorten them so a
// browser that never answers does not hold a test for half a minute.
struct DevtoolsLimits {
  std::chrono::milliseconds list_timeout{2000};  // GET /json/list
  // The WebSocket connect with its opening handshake, and again the send and the closing
  // handshake: a browser that accepts the connection and then stalls must not hold the call.
  std::chrono::milliseconds handshake_timeout{5000};
  std::chrono::milliseconds answer_deadline{30000};  // counted from the send
  std::chrono::milliseconds read_slice{5000};        // the deadline is checked between slices

  bool operator==(const DevtoolsLimits&) const = default;
};

// The page's own bound on one request, renewal of its token included. It must end before the
// DevTools deadline: once the program has reported a time-out, the abandoned page script must
// not still be able to send the request. Tests shorten both together.
struct RequestLimits {
  std::chrono::milliseconds read_timeout{20000};   // GET
  std::chrono::milliseconds write_timeout{28000};  // any other method

  bool operator==(const RequestLimits&) const = default;
};

struct CdpContext {
  HttpClient client;
  cdp::TokenMap tokens;
  const BuiltinSettings& settings;
  RemoteValues& remote;
  const Clock& clock;
  Sleeper sleeper;
  DevtoolsLimits devtools{};
  RequestLimits request{};
  // The program's environment (the AI key's fallback is read from it too); tests fix it.
  platform::Environment environment{};
};

}  // namespace sembrani::cdp
