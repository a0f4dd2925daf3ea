/*
 * Mints and checks HS256 tokens for the fakes. make_access_token and make_refresh_token differ in
 * the typ claim alone; both fill the claims through make_token, and make_jwt encodes and signs
 * them. In the other direction jwt_verifies uses jwt_claims to check the shape and then computes
 * the signature again.
 */
#include "fakes/fake_tokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>

#include "util/crypto.h"

namespace sembrani::fakes {

namespace {

constexpr std::string_view kRealmKey = "sembrani-fake-realm-signing-key";

std::string hmac_sha256(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), kRealmKey.data(), static_cast<int>(kRealmKey.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  // Built with an explicit length because the digest is raw bytes and may contain zeros.
  return std::string(reinterpret_cast<const char*>(out), len);
}

std::string b64url(std::string_view bytes) {
  return crypto::base64_encode(bytes, crypto::B64::Url);
}

std::string make_token(std::string_view typ, std::string_view username, std::int64_t exp) {
  std::int64_t now = unix_now();
  return make_jwt({{"exp", exp},
                   {"iat", now},
                   {"jti", crypto::uuid_v4()},
                   {"iss", kFakeIssuer},
                   {"azp", kFakeClientId},
                   {"sub", crypto::uuid_v4()},
                   {"typ", typ},
                   {"preferred_username", username}});
}

}  // namespace

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string make_jwt(const nlohmann::json& claims) {
  std::string head = b64url(R"({"alg":"HS256","typ":"JWT"})") + "." + b64url(claims.dump());
  // The signature covers the encoded text of header and claims, dot included, and not the JSON
  // before encoding.
  return head + "." + b64url(hmac_sha256(head));
}

std::optional<nlohmann::json> jwt_claims(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = token.find('.', first + 1);
  // Exactly two dots are required: a third one makes the token invalid, as does a missing second.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  auto payload =
      crypto::base64_decode(token.substr(first + 1, second - first - 1), crypto::B64::Url);
  if (!payload) return std::nullopt;
  // With exceptions turned off, bad JSON gives a discarded value, so a malformed token ends as
  // "none" rather than a throw.
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (claims.is_discarded() || !claims.is_object()) return std::nullopt;
  return claims;
}

// Neither exp nor typ is examined, so an expired token or a refresh token verifies as well;
// callers that care must read the claims.
bool jwt_verifies(std::string_view token) {
  if (!jwt_claims(token)) return false;
  // jwt_claims has already established that there are two dots, so rfind cannot miss.
  auto last = token.rfind('.');
  auto signature = crypto::base64_decode(token.substr(last + 1), crypto::B64::Url);
  return signature && *signature == hmac_sha256(token.substr(0, last));
}

std::string make_access_token(std::string_view username, std::int64_t exp) {
  return make_token("Bearer", username, exp);
}

std::string make_refresh_token(std::string_view username, std::int64_t exp) {
  return make_token("Refresh", username, exp);
}

}  // namespace sembrani::fakes
