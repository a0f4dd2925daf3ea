// Background renewal decisions against the fake single sign-on with refresh-token rotation. No
// browser listens on the account's port, so every page probe fails at once.
#include <gtest/gtest.h>

#include "cdp/harness.h"
#include "cdp/renewal.h"
#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "db/settings.h"
#include "db/vault.h"
#include "fakes/chromium.h"
#include "fakes/fake_tokens.h"
#include "fakes/sso_fake.h"
#include "http/request.h"
#include "support/helpers.h"

#include <functional>
#include <thread>

namespace sembrani::cdp {
namespace {

using fakes::Answer;
using fakes::FakeSso;

class Renewal : public ::testing::Test {
 protected:
  void SetUp() override {
    auto st = db::init_storage(dir_.path(), dir_.path() / "data", Clock{});
    ASSERT_TRUE(st) << st.error();
    s_ = *st;
    ASSERT_TRUE(s_.with([&](SQLite::Database& db) {
      db.exec("UPDATE accounts SET bg_refresh_enabled = 1, cdp_port = " + std::to_string(port_));
    }));
  }
  static BuiltinSettings settings_for(const FakeSso& sso) {
    auto s = testing::test_settings();
    s.sso_origin = sso.origin();
    return s;
  }
  // A vault row as the switch leaves it, with the access token running out in `left` seconds.
  void store(const std::string& refresh, std::int64_t left,
             const std::string& access = "old-access") {
    json tokens = {{"accessToken", access}, {"refreshToken", refresh}};
    ASSERT_TRUE(db::token_vault_store(s_, "acc_default", tokens, fakes::unix_now() + left,
                                      fakes::unix_now() + 1800, Clock{}));
  }
  void tick() { token_refresh_tick(s_, h_.ctx, errors_); }
  std::optional<std::string> error() {
    return errors_.with([](auto& m) -> std::optional<std::string> {
      auto it = m.find("acc_default");
      if (it == m.end()) return std::nullopt;
      return it->second;
    });
  }
  bool enabled() { return db::get_account(s_, "acc_default").value().bg_refresh_enabled; }

  FakeSso sso_;
  test::CdpHarness h_{settings_for(sso_)};
  std::int64_t port_ = fakes::unused_port();
  testing::TempDir dir_;
  db::Storage s_;
  RenewalErrors errors_;
};

TEST_F(Renewal, ASecondRenewalUsesTheRotatedToken) {
  sso_.set_lifetimes(std::chrono::seconds(100), std::chrono::seconds(1800));
  auto session = sso_.start_session(fakes::kFakeUsername);
  store(session.refresh_token, 10);
  errors_.with([](auto& m) { m["acc_default"] = "old"; });

  tick();
  auto issued = sso_.issued();
  ASSERT_EQ(issued.size(), 1u);
  auto rec = db::token_vault_load(s_, "acc_default").value().value();
  EXPECT_EQ(rec.refresh_token, issued[0].refresh_token);
  EXPECT_EQ(rec.access_token, issued[0].access_token);
  EXPECT_NEAR(static_cast<double>(*rec.access_exp), fakes::unix_now() + 100, 3);
  EXPECT_NEAR(static_cast<double>(*rec.refresh_exp), fakes::unix_now() + 1800, 3);
  EXPECT_EQ(token_cache_get(h_.ctx.tokens, port_, h_.ctx.clock)->access_token,
            issued[0].access_token);
  EXPECT_EQ(error(), std::nullopt);

  // 100 s left is below the renewal margin: the next tick renews again, with the new token.
  tick();
  issued = sso_.issued();
  ASSERT_EQ(issued.size(), 2u) << error().value_or("");
  auto requests = sso_.token_requests();
  ASSERT_EQ(requests.size(), 2u);
  http::Request as_query;
  as_query.query = requests[1].body;
  auto form = http::read_query(as_query).value();
  EXPECT_EQ(form["refresh_token"], issued[0].refresh_token);
  EXPECT_EQ(form["grant_type"], "refresh_token");
  EXPECT_EQ(form["client_id"], "si-kinerja");
  EXPECT_FALSE(sso_.refresh_token_valid(session.refresh_token));
  EXPECT_EQ(db::token_vault_load(s_, "acc_default").value()->refresh_token,
            issued[1].refresh_token);
}

TEST_F(Renewal, RenewsOnlyWithinTheMarginAndOtherwiseCachesTheStoredToken) {
  // A still clock, so 240 and 239 seconds are exact.
  const std::int64_t now = fakes::unix_now();
  h_.clock.wall = testing::fixed_clock(now).wall;
  auto session = sso_.start_session(fakes::kFakeUsername);
  json tokens = {{"accessToken", "stored-access"}, {"refreshToken", session.refresh_token}};
  ASSERT_TRUE(db::token_vault_store(s_, "acc_default", tokens, now + 240, now + 1800, Clock{}));
  tick();
  EXPECT_TRUE(sso_.token_requests().empty());
  EXPECT_EQ(token_cache_get(h_.ctx.tokens, port_, h_.ctx.clock)->access_token, "stored-access");

  ASSERT_TRUE(db::token_vault_store(s_, "acc_default", tokens, now + 239, now + 1800, Clock{}));
  tick();
  EXPECT_EQ(sso_.token_requests().size(), 1u);
  EXPECT_NE(token_cache_get(h_.ctx.tokens, port_, h_.ctx.clock)->access_token, "stored-access");
}

TEST_F(Renewal, InvalidGrantEndsTheStoredSignIn) {
  auto session = sso_.start_session(fakes::kFakeUsername);
  store(session.refresh_token, 10);
  token_cache_put(h_.ctx.tokens, port_, "cached", std::nullopt, std::nullopt);
  sso_.queue_token_answers({FakeSso::invalid_grant()});
  tick();
  EXPECT_FALSE(db::token_vault_status(s_, "acc_default"));
  EXPECT_FALSE(token_cache_get(h_.ctx.tokens, port_, h_.ctx.clock));
  EXPECT_FALSE(enabled());
  EXPECT_EQ(error(), kSessionOver);
  // Switched off: the next tick leaves the account alone.
  tick();
  EXPECT_EQ(sso_.token_requests().size(), 1u);
}

TEST_F(Renewal, FailuresThatKeepTheStoredSignIn) {
  struct Case {
    const char* what;
    Answer answer;
    std::string message;
  };
  const Case cases[] = {
      {"server error", Answer::text(503, "<html>down</html>", "text/html"),
       "Gagal memperpanjang sesi (kode 503)."},
      {"success without a token", Answer::json(200, {{"token_type", "Bearer"}}),
       "Server login BKN tidak mengembalikan sesi baru."},
      {"success that is not JSON", Answer::text(200, "ok", "text/plain"),
       "Server login BKN tidak mengembalikan sesi baru."},
  };
  auto session = sso_.start_session(fakes::kFakeUsername);
  for (const auto& c : cases) {
    store(session.refresh_token, 10);
    sso_.queue_token_answers({c.answer});
    tick();
    EXPECT_EQ(error(), c.message) << c.what;
    EXPECT_TRUE(enabled()) << c.what;
    EXPECT_EQ(db::token_vault_load(s_, "acc_default").value()->refresh_token, session.refresh_token)
        << c.what;
  }
  // The kept token still works once the sign-on answers again.
  tick();
  EXPECT_EQ(sso_.issued().size(), 1u);
  EXPECT_EQ(error(), std::nullopt);
}

TEST_F(Renewal, AnUnreachableSignOnKeepsTheSignIn) {
  auto s = testing::test_settings();
  s.sso_origin = "http://127.0.0.1:" + std::to_string(fakes::unused_port());
  test::CdpHarness offline(s);
  store("some-refresh", 10);
  token_refresh_tick(s_, offline.ctx, errors_);
  EXPECT_EQ(error(), kSsoUnreachable);
  EXPECT_TRUE(enabled());
  EXPECT_TRUE(db::token_vault_status(s_, "acc_default"));
}

TEST_F(Renewal, RowsThatCannotBeUsed) {
  // No row: the switch goes off.
  tick();
  EXPECT_FALSE(enabled());
  EXPECT_TRUE(sso_.token_requests().empty());

  // A row that does not open is kept, with its message, and never sent anywhere.
  ASSERT_TRUE(db::update_account_settings(s_, "acc_default", {{"bgRefreshEnabled", true}}));
  store("refresh", 10);
  ASSERT_TRUE(s_.with([](SQLite::Database& db) {
    db.exec("UPDATE token_vault SET auth_tag = 'AAAAAAAAAAAAAAAAAAAAAA=='");
  }));
  tick();
  EXPECT_EQ(error(), db::kVaultUnreadable);
  EXPECT_TRUE(db::token_vault_status(s_, "acc_default"));
  EXPECT_TRUE(enabled());
  EXPECT_TRUE(sso_.token_requests().empty());

  // A record without a refresh token cannot be renewed: the stored sign-in ends.
  ASSERT_TRUE(db::token_vault_store(s_, "acc_default", {{"accessToken", "a"}},
                                    fakes::unix_now() + 10, std::nullopt, Clock{}));
  tick();
  EXPECT_EQ(error(), kSessionOver);
  EXPECT_FALSE(db::token_vault_status(s_, "acc_default"));
  EXPECT_FALSE(enabled());
}

TEST_F(Renewal, ASwitchTurnedOffOrAnAccountDeletedDuringTheRequestLeavesNoTokensBehind) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  };
  const Case cases[] = {
      {"switched off",
       [&] {
         ASSERT_TRUE(db::token_vault_delete(s_, "acc_default"));
         ASSERT_TRUE(db::update_account_settings(s_, "acc_default", {{"bgRefreshEnabled", false}}));
       }},
      {"deleted", [&] { ASSERT_TRUE(db::delete_account_row(s_, "acc_default")); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(s_.with([&](SQLite::Database& db) {
      db.exec(
          "INSERT OR IGNORE INTO accounts (id, label, profile_slug, cdp_port, created_at, "
          "bg_refresh_enabled) VALUES ('acc_default', 'A', 'a', " +
          std::to_string(port_) + ", 'x', 1)");
      db.exec("UPDATE accounts SET bg_refresh_enabled = 1");
    }));
    auto session = sso_.start_session(fakes::kFakeUsername);
    store(session.refresh_token, 10);
    // The sign-on answers slowly; meanwhile the user acts.
    Answer slow = Answer::json(
        200,
        {{"access_token", "late-access"}, {"refresh_token", "late-refresh"}, {"expires_in", 300}});
    slow.delay = std::chrono::milliseconds(600);
    sso_.queue_token_answers({slow});
    size_t before = sso_.token_requests().size();
    std::thread t([&] { tick(); });
    // Act once the request has reached the sign-on (bounded wait).
    for (int i = 0; i < 500 && sso_.token_requests().size() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sso_.token_requests().size(), before + 1) << c.what;
    c.meanwhile();
    t.join();
    EXPECT_FALSE(db::token_vault_status(s_, "acc_default")) << c.what;
    EXPECT_FALSE(token_cache_get(h_.ctx.tokens, port_, h_.ctx.clock)) << c.what;
  }
}

}  // namespace
}  // namespace sembrani::cdp
