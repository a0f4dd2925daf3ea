// Whether an account is signed in: the status script in its e-Kinerja tab, else a valid cached
// access token. Never fails; every failure is folded into the record. Blocks for at most one
// DevTools exchange (ctx.devtools); takes only the token map's lock, inside token_cache_get.
#pragma once

#include <cstdint>

#include "cdp/context.h"
#include "util/json.h"

namespace sembrani::cdp {

inline constexpr const char* kSignedOutMessage =
    "Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.";

// The script's value: {authenticated, username, exp, expIso, url}.
extern const char* const kStatusScript;

// ConnectionStatus: {connected, mode "cdp"|"token", origin, tokenInfo, lastError,
// hasBrowserBinary, dedicatedPort} and, in "token" mode, bgRefreshExpIso.
json cdp_status(CdpContext& ctx, std::int64_t port);

}  // namespace sembrani::cdp
