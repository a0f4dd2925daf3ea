#include "cdp/token_cache.h"

#include <cmath>

#include "util/crypto.h"
#include "util/json.h"

namespace sembrani::cdp {

namespace {

constexpr std::int64_t kUsableMarginSeconds = 15;
// 9999-12-31T23:59:59Z: beyond it a number is no expiry anyone meant.
constexpr double kLastExpiry = 253402300799.0;

// The payload of a JWT ("header.payload.signature", each a non-empty base64url text), parsed.
std::optional<json> jwt_payload(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view head = token.substr(0, first);
  std::string_view body = token.substr(first + 1, second - first - 1);
  std::string_view signature = token.substr(second + 1);
  if (head.empty() || body.empty() || signature.empty()) return std::nullopt;
  if (!crypto::base64_decode(signature, crypto::B64::Url)) return std::nullopt;
  auto header_bytes = crypto::base64_decode(head, crypto::B64::Url);
  auto payload_bytes = crypto::base64_decode(body, crypto::B64::Url);
  if (!header_bytes || !payload_bytes) return std::nullopt;
  // Outside text like any other: the one bounded parse, so a deep payload is no JWT.
  auto header = parse_json(*header_bytes);
  auto payload = parse_json(*payload_bytes);
  if (!header || !payload || !header->is_object() || !payload->is_object()) return std::nullopt;
  return payload;
}

}  // namespace

std::optional<CachedToken> token_cache_get(TokenMap& map, std::int64_t port, const Clock& clock) {
  std::int64_t now = clock.unix_seconds();
  std::lock_guard lock(map.mu);
  auto it = map.entries.find(port);
  if (it == map.entries.end()) return std::nullopt;
  if (it->second.access_exp && *it->second.access_exp <= now + kUsableMarginSeconds)
    return std::nullopt;
  return it->second;
}

void token_cache_put(TokenMap& map, std::int64_t port, std::string access_token,
                     std::optional<std::int64_t> access_exp,
                     std::optional<std::int64_t> refresh_exp) {
  if (access_token.empty()) return;
  std::lock_guard lock(map.mu);
  map.entries[port] = CachedToken{std::move(access_token), access_exp, refresh_exp};
}

void token_cache_remove(TokenMap& map, std::int64_t port) {
  std::lock_guard lock(map.mu);
  map.entries.erase(port);
}

Status cache_manual_token(TokenMap& map, std::int64_t port, std::string_view token,
                          const Clock& clock) {
  auto payload = jwt_payload(token);
  if (!payload) return fail(kManualTokenNotJwt);
  const json* exp = member(*payload, "exp");
  if (!exp || !exp->is_number()) return fail(kManualTokenNoExpiry);
  // Whole seconds, as the cache keeps them; a fraction never makes a token usable for longer.
  const double seconds = std::floor(exp->get<double>());
  if (!std::isfinite(seconds) || seconds > kLastExpiry) return fail(kManualTokenNoExpiry);
  if (seconds <= static_cast<double>(clock.unix_seconds() + kUsableMarginSeconds))
    return fail(kManualTokenExpired);
  token_cache_put(map, port, std::string(token), static_cast<std::int64_t>(seconds), std::nullopt);
  return {};
}

}  // namespace sembrani::cdp
