// Tokens of the fake sign-in realm: JWTs (HS256) signed with one fixed test key shared by the fake
// e-Kinerja service and the fake single sign-on, so a token minted by either verifies in both,
// also across processes. Their payloads carry real `exp` claims (Unix seconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sembrani::fakes {

inline constexpr const char* kFakeRealm = "public-siasn";
inline constexpr const char* kFakeClientId = "si-kinerja";
inline constexpr const char* kFakeIssuer = "http://sso.fake/auth/realms/public-siasn";
// An NIP-shaped user name: the service's user names are the employee's NIP.
inline constexpr const char* kFakeUsername = "198001012006041001";

std::int64_t unix_now();

// base64url(header).base64url(claims).base64url(HMAC-SHA256) under the realm key.
std::string make_jwt(const nlohmann::json& claims);
// The payload of a three-part token, without checking the signature; none when it is not one.
std::optional<nlohmann::json> jwt_claims(std::string_view token);
// True when the token is a JWT signed with the realm key.
bool jwt_verifies(std::string_view token);

// typ "Bearer": iss, azp, sub, preferred_username, iat, exp and a random jti, so no two are equal.
std::string make_access_token(std::string_view username, std::int64_t exp);
// typ "Refresh", the same claims otherwise.
std::string make_refresh_token(std::string_view username, std::int64_t exp);

}  // namespace sembrani::fakes
