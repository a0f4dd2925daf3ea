// The manual-token box's road: POST /api/connect {"mode": "token", "token"} through the handler
// kit, with no browser on the account's port, so the status connects only through what the
// route put into the token cache.
#include <gtest/gtest.h>

#include <string>

#include "cdp/token_cache.h"
#include "fakes/chromium.h"
#include "support/handler_kit.h"
#include "support/helpers.h"
#include "support/virtual_time.h"
#include "util/crypto.h"
#include "util/json.h"

namespace sembrani::app {
namespace {

using testing::TestState;

std::string b64(const std::string& text) {
  return crypto::base64_encode(text, crypto::B64::Url);
}

std::string jwt(const json& payload) {
  return b64(R"({"alg":"RS256","typ":"JWT"})") + "." + b64(payload.dump()) + "." +
         b64("signature-bytes");
}

// A payload with a usable expiry whose other member nests deeper than outside JSON may.
std::string nested_past_limit(std::int64_t exp) {
  const std::size_t depth = kJsonDepthLimit + 1;
  return R"({"exp":)" + std::to_string(exp) + R"(,"x":)" + std::string(depth, '[') +
         std::string(depth, ']') + "}";
}

// The service's reads after connecting go to a closed loopback port: refused at once.
BuiltinSettings closed_service() {
  auto s = testing::test_settings();
  s.ekinerja_origin = "http://127.0.0.1:" + std::to_string(fakes::unused_port());
  return s;
}

class ManualToken : public ::testing::Test {
 protected:
  ManualToken() : state_(closed_service(), time_.clock(), time_.sleeper()) {
    port_ = fakes::unused_port();
    EXPECT_TRUE(state_.state().storage.with([&](SQLite::Database& db) {
      db.exec("UPDATE accounts SET cdp_port = " + std::to_string(port_));
    }));
  }
  http::Reply paste(const json& token) {
    return state_.send_json("POST", "/api/connect", {{"mode", "token"}, {"token", token}});
  }
  std::optional<cdp::CachedToken> cached() {
    return cdp::token_cache_get(state_.state().cdp.tokens, port_, state_.state().cdp.clock);
  }
  std::int64_t now() { return time_.clock().unix_seconds(); }

  testing::VirtualTime time_;
  TestState state_;
  std::int64_t port_ = 0;
};

TEST_F(ManualToken, AUsableJwtConnectsThroughTheCacheAndNeverComesBack) {
  // The reads after connecting sleep between retries, which moves the virtual clock on.
  const std::int64_t exp = now() + 3600;
  const std::string token = jwt({{"exp", exp}, {"preferred_username", "1990"}});
  auto reply = paste("  " + token + "\n");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body.find(token), std::string::npos);
  EXPECT_EQ(reply.body.find(token.substr(token.rfind('.') + 1)), std::string::npos);
  json body = *testing::reply_json(reply);
  EXPECT_EQ(body["connected"], true);
  EXPECT_EQ(body["status"]["mode"], "token");
  EXPECT_EQ(body["status"]["tokenInfo"]["exp"], exp);

  auto entry = cached();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->access_token, token);
  EXPECT_EQ(entry->access_exp, exp);
  EXPECT_EQ(entry->refresh_exp, std::nullopt);
  // Memory only: nothing reached the vault.
  auto rows = state_.state().storage.with([](SQLite::Database& db) {
    return db.execAndGet("SELECT COUNT(*) FROM token_vault").getInt();
  });
  EXPECT_EQ(rows, 0);

  // The status route says the same afterwards.
  json status = *testing::reply_json(state_.get("/api/status"));
  EXPECT_EQ(status["status"]["connected"], true);
  EXPECT_EQ(status["status"]["mode"], "token");
}

TEST_F(ManualToken, RefusalsSayWhyAndKeepWhatWasCached) {
  const std::string kept = jwt({{"exp", now() + 600}});
  ASSERT_EQ(paste(kept).status, 200);
  const std::string good_head = b64(R"({"alg":"RS256"})");
  const std::string good_body = b64(json{{"exp", now() + 600}}.dump());
  struct Case {
    const char* what;
    json token;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "   ", cdp::kManualTokenNotJwt},
      {"not a text", 12345, cdp::kManualTokenNotJwt},
      {"with the word Bearer", "Bearer " + jwt({{"exp", now() + 600}}), cdp::kManualTokenNotJwt},
      {"two parts", good_head + "." + good_body, cdp::kManualTokenNotJwt},
      {"four parts", jwt({{"exp", now() + 600}}) + ".x", cdp::kManualTokenNotJwt},
      {"an empty signature", good_head + "." + good_body + ".", cdp::kManualTokenNotJwt},
      {"a signature outside the alphabet", good_head + "." + good_body + ".ab+/",
       cdp::kManualTokenNotJwt},
      {"a payload that is no JSON", good_head + "." + b64("exp=1") + ".c2ln",
       cdp::kManualTokenNotJwt},
      {"a payload that is a list", good_head + "." + b64("[1]") + ".c2ln", cdp::kManualTokenNotJwt},
      {"a header that is no JSON", b64("alg") + "." + good_body + ".c2ln", cdp::kManualTokenNotJwt},
      // Outside JSON nests at most kJsonDepthLimit levels, a pasted token's too.
      {"a payload nested past the depth limit",
       good_head + "." + b64(nested_past_limit(now() + 600)) + ".c2ln", cdp::kManualTokenNotJwt},
      {"no exp", jwt({{"sub", "x"}}), cdp::kManualTokenNoExpiry},
      {"exp as a text", jwt({{"exp", std::to_string(now() + 600)}}), cdp::kManualTokenNoExpiry},
      {"exp beyond any calendar", jwt({{"exp", 1e300}}), cdp::kManualTokenNoExpiry},
      {"expired", jwt({{"exp", now() - 1}}), cdp::kManualTokenExpired},
      {"within the cache's 15 seconds", jwt({{"exp", now() + 15}}), cdp::kManualTokenExpired},
      {"a fraction does not buy a second", jwt({{"exp", now() + 15.9}}), cdp::kManualTokenExpired},
  };
  for (const auto& c : cases) {
    auto reply = paste(c.token);
    EXPECT_EQ(reply.status, 400) << c.what;
    EXPECT_EQ((*testing::reply_json(reply))["error"], c.error) << c.what;
    auto entry = cached();
    ASSERT_TRUE(entry) << c.what;
    EXPECT_EQ(entry->access_token, kept) << c.what;
  }
  // Sixteen seconds ahead is usable, as the cache would still hand it out.
  EXPECT_EQ(paste(jwt({{"exp", now() + 16}})).status, 200);
}

TEST_F(ManualToken, OtherConnectRequestsLeaveTheCacheAlone) {
  for (const json& body : {json{{"force", true}}, json{{"mode", "cdp"}, {"token", "a.b.c"}},
                           json{{"token", jwt({{"exp", now() + 600}})}}}) {
    auto reply = state_.send_json("POST", "/api/connect", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_FALSE(cached()) << body;
  }
}

}  // namespace
}  // namespace sembrani::app
