// In-memory copy of each account's current e-Kinerja access token, keyed by the account's
// DevTools port. Never written to disk; the refresh token lives only in the encrypted vault.
// Each operation takes the map's lock once and copies in or out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/failure.h"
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

inline constexpr const char* kManualTokenNotJwt =
    "Token tidak dikenali. Tempel token JWT e-Kinerja utuh (tiga bagian dipisah titik) tanpa kata "
    "Bearer.";
inline constexpr const char* kManualTokenNoExpiry =
    "Token tidak memuat masa berlaku (exp), jadi tidak bisa dipakai. Salin ulang token dari "
    "e-Kinerja.";
inline constexpr const char* kManualTokenExpired =
    "Token sudah kedaluwarsa. Salin token baru dari halaman e-Kinerja yang sedang login, lalu coba "
    "lagi.";

// A token pasted by hand (the manual-token box of the settings): accepted when it is a JWT of
// three base64url parts whose payload is an object with a numeric `exp` that token_cache_get
// would still hand out (more than 15 seconds ahead of the clock), and then cached for the port
// as its access token with that expiry and no refresh expiry. Memory only, like every entry;
// the refusal (InvalidInput) names what is wrong and never carries the token.
LocalResult<void> cache_manual_token(TokenMap& map, std::int64_t port, std::string_view token,
                                     const Clock& clock);

}  // namespace sembrani::cdp
