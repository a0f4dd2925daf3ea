#include "cdp/token_cache.h"

namespace sembrani::cdp {

std::optional<CachedToken> token_cache_get(TokenMap& map, std::int64_t port, const Clock& clock) {
  std::int64_t now = clock.unix_seconds();
  return map.with([&](const auto& entries) -> std::optional<CachedToken> {
    auto it = entries.find(port);
    if (it == entries.end()) return std::nullopt;
    if (it->second.access_exp && *it->second.access_exp <= now + 15) return std::nullopt;
    return it->second;
  });
}

void token_cache_put(TokenMap& map, std::int64_t port, std::string access_token,
                     std::optional<std::int64_t> access_exp,
                     std::optional<std::int64_t> refresh_exp) {
  if (access_token.empty()) return;
  map.with([&](auto& entries) {
    entries[port] = CachedToken{std::move(access_token), access_exp, refresh_exp};
  });
}

void token_cache_remove(TokenMap& map, std::int64_t port) {
  map.with([&](auto& entries) { entries.erase(port); });
}

}  // namespace sembrani::cdp
