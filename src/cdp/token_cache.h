// In-memory copy of each account's current e-Kinerja access token, keyed by the account's
// DevTools port. Never written to disk; the refresh token lives only in the encrypted vault.
// Each operation takes the map's lock once and copies in or out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "util/guarded.h"
#include "util/time.h"

namespace sembrani::cdp {

struct CachedToken {
  std::string access_token;
  std::optional<std::int64_t> access_exp;   // Unix seconds
  std::optional<std::int64_t> refresh_exp;  // Unix seconds
};

using TokenMap = Guarded<std::unordered_map<std::int64_t, CachedToken>>;

// The entry, unless it expires within 15 seconds (an entry without expiry is always valid).
std::optional<CachedToken> token_cache_get(TokenMap& map, std::int64_t port, const Clock& clock);
// Replaces the whole entry; an empty access token changes nothing.
void token_cache_put(TokenMap& map, std::int64_t port, std::string access_token,
                     std::optional<std::int64_t> access_exp,
                     std::optional<std::int64_t> refresh_exp);
void token_cache_remove(TokenMap& map, std::int64_t port);

}  // namespace sembrani::cdp
