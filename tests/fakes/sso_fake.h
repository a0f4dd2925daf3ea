// A local stand-in for the service's single sign-on: a sign-in page under /auth/realms/ (so a
// browser tab on it counts as "still signing in") and the Keycloak token endpoint with the
// refresh-token grant and refresh-token rotation: each success issues a new refresh token and
// makes the one used invalid. Serves on 127.0.0.1 under the host name "localhost" by default, so
// its origin differs from the e-Kinerja fake's 127.0.0.1. Usable in-process and through the
// fake_sso executable. All members are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_http.h"
#include "util/result.h"

namespace sembrani::fakes {

inline constexpr const char* kSsoTokenPath =
    "/auth/realms/public-siasn/protocol/openid-connect/token";
inline constexpr const char* kSsoLoginPath =
    "/auth/realms/public-siasn/protocol/openid-connect/auth";

struct IssuedTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_exp = 0;   // Unix seconds
  std::int64_t refresh_exp = 0;  // Unix seconds; 0 when the refresh token has no expiry
};

class FakeSso {
 public:
  explicit FakeSso(std::string host = "localhost", std::uint16_t port = 0);
  ~FakeSso();
  FakeSso(const FakeSso&) = delete;
  FakeSso& operator=(const FakeSso&) = delete;

  std::uint16_t port() const;
  std::string host() const;
  std::string origin() const;     // "http://<host>:<port>"
  std::string token_url() const;  // origin + kSsoTokenPath
  std::string login_url() const;  // origin + kSsoLoginPath

  // Registers a refresh token the endpoint accepts once (any text; a JWT whose exp has passed is
  // refused as not active).
  void add_refresh_token(std::string token);
  // Mints a session for the user (tokens of the fake realm with the configured lifetimes) and
  // registers its refresh token; what a page would hold right after signing in.
  IssuedTokens start_session(std::string username);
  bool refresh_token_valid(const std::string& token) const;

  // Lifetimes of what a renewal issues: expires_in and refresh_expires_in. A refresh lifetime of
  // 0 answers refresh_expires_in 0 and issues a refresh token without exp. Default 300 / 1800 s.
  void set_lifetimes(std::chrono::seconds access, std::chrono::seconds refresh);

  // Answers the token endpoint gives before it handles requests itself again, one per request
  // (a failure, a slow answer, a non-JSON body, a success without access_token, ...). Nothing is
  // rotated by a queued answer.
  void queue_token_answers(std::vector<Answer> answers);
  static Answer invalid_grant();  // 400 {"error": "invalid_grant", ...}

  // Every renewal that succeeded, oldest first.
  std::vector<IssuedTokens> issued() const;

  // Applies a scenario object, the same one the executable's --scenario file and POST
  // /__fake/control take (see tests/README.md). Nothing is applied when it is not valid.
  Status load_scenario(const nlohmann::json& scenario);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> token_requests() const;  // only POSTs to the token endpoint
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::fakes
