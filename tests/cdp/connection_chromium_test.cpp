// Connection state and the renewal switch for real: the status script and the capture script run
// in headless Chromium on the fake service's page, reached through the program's own routes.
#include <gtest/gtest.h>

#include <memory>

#include "cdp/renewal.h"
#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "db/settings.h"
#include "db/vault.h"
#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "fakes/fake_tokens.h"
#include "fakes/sso_fake.h"
#include "support/chromium_suite.h"
#include "support/test_app.h"

namespace sembrani::cdp {
namespace {

using fakes::Chromium;
using fakes::FakeEkinerja;
using fakes::PageState;
using testing::TestApp;

json body_of(const HttpResponse& r) {
  return json::parse(r.body);
}

class ConnectionInChromium : public testing::ChromiumSuite {
 protected:
  void SetUp() override {
    ChromiumSuite::SetUp();
    if (HasFatalFailure()) return;
    // The default account's browser is the test's; a second account has none.
    auto other = db::create_account(state().storage, {.label = "Tanpa Browser"}, state().clock);
    ASSERT_TRUE(other);
    other_ = *other;
    ASSERT_TRUE(state().storage.with([&](SQLite::Database& db) {
      db.exec("UPDATE accounts SET cdp_port = " + std::to_string(fakes::unused_port()) +
              " WHERE id = '" + other_.id + "'");
    }));
    other_ = db::get_account(state().storage, other_.id).value();
  }

  db::Account other_;
};

TEST_F(ConnectionInChromium, StatusEntriesForEachConnectionVaultAndSwitchCombination) {
  const std::int64_t vault_refresh = 4102444800;  // 2100-01-01
  const std::string vault_refresh_iso = "2100-01-01T00:00:00.000000+00:00";
  for (bool signed_in : {true, false})
    for (bool vault_row : {true, false})
      for (bool renewal_on : {true, false}) {
        std::string what = std::string(signed_in ? "signed in" : "signed out") +
                           (vault_row ? ", vault row" : ", no row") +
                           (renewal_on ? ", renewal on" : ", renewal off");
        fake_->set_page_state(signed_in ? PageState::SignedIn : PageState::SignedOut);
        auto& st = state();
        for (const auto& id : {std::string("acc_default"), other_.id}) {
          (void)db::token_vault_delete(st.storage, id);
          if (vault_row) {
            ASSERT_TRUE(db::token_vault_store(st.storage, id, {{"refreshToken", "r"}},
                                              fakes::unix_now() + 600, vault_refresh, st.clock));
          }
          ASSERT_TRUE(
              db::update_account_settings(st.storage, id, {{"bgRefreshEnabled", renewal_on}}));
        }
        json entries = body_of(app_->get("/api/accounts"))["accounts"];
        ASSERT_EQ(entries.size(), 2u) << what;
        json page = entries[0];
        json bare = entries[1];
        json expected_bg = vault_row && renewal_on ? json(vault_refresh_iso) : json(nullptr);

        EXPECT_EQ(page["connected"], signed_in) << what;
        EXPECT_EQ(page["mode"], "cdp") << what;
        if (signed_in) {
          // The page's own ISO text of its token's expiry.
          auto exp = fakes::jwt_claims(fake_->page_token()).value()["exp"].get<std::int64_t>();
          EXPECT_EQ(page["tokenExpIso"], rfc3339_from_unix(exp)->substr(0, 19) + ".000Z") << what;
        } else {
          EXPECT_TRUE(page["tokenExpIso"].is_null()) << what;
        }
        EXPECT_EQ(page["bgRefreshExpIso"], expected_bg) << what;

        EXPECT_EQ(bare["connected"], false) << what;
        EXPECT_EQ(bare["mode"], "cdp") << what;
        EXPECT_TRUE(bare["tokenExpIso"].is_null()) << what;
        EXPECT_EQ(bare["bgRefreshExpIso"], expected_bg) << what;
      }
}

TEST_F(ConnectionInChromium, StatusShapesOfThePageAndOfTheCachedToken) {
  auto& st = state();
  auto status = body_of(app_->get("/api/status"))["status"];
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["tokenInfo"]["authenticated"], true);
  EXPECT_EQ(status["tokenInfo"]["username"], fakes::kFakeUsername);
  EXPECT_TRUE(status["tokenInfo"]["url"].get<std::string>().starts_with(fake_->origin()));
  EXPECT_TRUE(status["lastError"].is_null());
  EXPECT_FALSE(status.contains("bgRefreshExpIso"));

  fake_->set_page_state(PageState::SignedOut);
  status = body_of(app_->get("/api/status"))["status"];
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(status["tokenInfo"]["authenticated"], false);
  EXPECT_EQ(status["lastError"], "Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.");

  fake_->set_page_state(PageState::NoAdapter);
  status = body_of(app_->get("/api/status"))["status"];
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(status["tokenInfo"]["authenticated"], false);

  // The browser-less account: a valid cached token makes it usable; 10 s from expiry does not.
  app_->post_json("/api/accounts/switch", {{"accountId", other_.id}});
  std::int64_t now = st.clock.unix_seconds();
  token_cache_put(st.cdp.tokens, other_.cdp_port, "cached", now + 120, 4102444800);
  status = body_of(app_->get("/api/status"))["status"];
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["mode"], "token");
  EXPECT_EQ(status["tokenInfo"], (json{{"authenticated", true},
                                       {"exp", now + 120},
                                       {"expIso", *rfc3339_from_unix(now + 120)}}));
  EXPECT_EQ(status["bgRefreshExpIso"], "2100-01-01T00:00:00.000000+00:00");
  EXPECT_TRUE(status["lastError"].is_null());
  auto listed = body_of(app_->get("/api/accounts"))["accounts"][1];
  EXPECT_EQ(listed["mode"], "token");
  EXPECT_EQ(listed["tokenExpIso"], *rfc3339_from_unix(now + 120));

  token_cache_put(st.cdp.tokens, other_.cdp_port, "cached", now + 10, std::nullopt);
  status = body_of(app_->get("/api/status"))["status"];
  EXPECT_EQ(status["connected"], false);
  EXPECT_TRUE(status["tokenInfo"].is_null());
  EXPECT_TRUE(status["lastError"].is_string());
  EXPECT_TRUE(status["hasBrowserBinary"].is_boolean());
}

TEST_F(ConnectionInChromium, SwitchingRenewalOnStoresTheTabsTokensAndOffRemovesThem) {
  auto& st = state();
  st.bg_refresh_errors.with([](auto& m) { m["acc_default"] = "old"; });
  auto on = app_->post_json("/api/auth/bg-refresh/enable", json::object());
  ASSERT_EQ(on.status, 200) << on.body;
  json reply = body_of(on);
  EXPECT_EQ(reply["account"]["bgRefreshEnabled"], true);
  auto refresh_exp =
      fakes::jwt_claims(fake_->page_refresh_token()).value()["exp"].get<std::int64_t>();
  EXPECT_EQ(reply["refreshExpIso"], *rfc3339_from_unix(refresh_exp));
  EXPECT_EQ(on.body.find(fake_->page_token()), std::string::npos);
  EXPECT_EQ(on.body.find(fake_->page_refresh_token()), std::string::npos);

  auto stored = db::token_vault_load(st.storage, "acc_default").value().value();
  EXPECT_EQ(stored.refresh_token, fake_->page_refresh_token());
  EXPECT_EQ(stored.access_token, fake_->page_token());
  EXPECT_EQ(stored.refresh_exp, refresh_exp);
  EXPECT_EQ(stored.tokens["username"], fakes::kFakeUsername);
  EXPECT_EQ(token_cache_get(st.cdp.tokens, browser_->port(), st.clock)->access_token,
            fake_->page_token());
  EXPECT_TRUE(st.bg_refresh_errors.with([](auto& m) { return m.empty(); }));

  st.bg_refresh_errors.with([](auto& m) { m["acc_default"] = "old"; });
  auto off = app_->post_json("/api/auth/bg-refresh/disable", json::object());
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(body_of(off)["account"]["bgRefreshEnabled"], false);
  EXPECT_FALSE(db::token_vault_status(st.storage, "acc_default"));
  EXPECT_FALSE(token_cache_get(st.cdp.tokens, browser_->port(), st.clock));
  EXPECT_TRUE(st.bg_refresh_errors.with([](auto& m) { return m.empty(); }));
}

TEST_F(ConnectionInChromium, SwitchingOnRefusedWithoutASessionInTheTab) {
  fake_->set_page_state(PageState::SignedOut);
  auto r = app_->post_json("/api/auth/bg-refresh/enable", json::object());
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(body_of(r)["error"], kNoSessionInTab);
  EXPECT_FALSE(db::token_vault_status(state().storage, "acc_default"));

  // No browser at all: the evaluation's own message.
  app_->post_json("/api/accounts/switch", {{"accountId", other_.id}});
  r = app_->post_json("/api/auth/bg-refresh/enable", json::object());
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(body_of(r)["error"], kNoSessionInTab);
}

TEST_F(ConnectionInChromium, SwitchingOnUndoesTheStoreWhenTheFlagCannotBeSet) {
  auto& st = state();
  ASSERT_TRUE(st.storage.with([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF bg_refresh_enabled ON accounts BEGIN SELECT "
        "RAISE(ABORT, 'refused'); END");
  }));
  auto r = app_->post_json("/api/auth/bg-refresh/enable", json::object());
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_FALSE(db::token_vault_status(st.storage, "acc_default"));
  EXPECT_FALSE(token_cache_get(st.cdp.tokens, browser_->port(), st.clock));
}

TEST_F(ConnectionInChromium, SwitchingOffAnswers500WhenTheTokensCouldNotBeDeleted) {
  auto& st = state();
  ASSERT_EQ(app_->post_json("/api/auth/bg-refresh/enable", json::object()).status, 200);
  ASSERT_TRUE(st.storage.with([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON token_vault BEGIN SELECT RAISE(ABORT, "
        "'locked'); END");
  }));
  auto r = app_->post_json("/api/auth/bg-refresh/disable", json::object());
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_NE(body_of(r)["error"].get<std::string>().find("locked"), std::string::npos);
}

TEST_F(ConnectionInChromium, ARenewalTickLeavesASignedInPageAloneAndClearsItsError) {
  fakes::FakeSso sso;
  auto& st = state();
  ASSERT_EQ(app_->post_json("/api/auth/bg-refresh/enable", json::object()).status, 200);
  // Even with an access token about to run out: the page renews its own.
  auto session = sso.start_session(fakes::kFakeUsername);
  ASSERT_TRUE(db::token_vault_store(st.storage, "acc_default",
                                    {{"accessToken", "a"}, {"refreshToken", session.refresh_token}},
                                    fakes::unix_now() + 5, std::nullopt, st.clock));
  st.bg_refresh_errors.with([](auto& m) { m["acc_default"] = "old"; });
  token_refresh_tick(st.storage, st.cdp, st.bg_refresh_errors);
  EXPECT_TRUE(sso.token_requests().empty());
  EXPECT_FALSE(st.bg_refresh_errors.with([](auto& m) { return m.contains("acc_default"); }));
}

}  // namespace
}  // namespace sembrani::cdp
