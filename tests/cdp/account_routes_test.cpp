// The account routes over real HTTP, with no browser anywhere (every status probe fails fast).
#include <gtest/gtest.h>

#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "db/vault.h"
#include "support/test_app.h"

namespace sembrani::cdp {
namespace {

using testing::TestApp;

json body_of(const HttpResponse& r) {
  return json::parse(r.body);
}

class AccountRoutes : public ::testing::Test {
 protected:
  json call(const std::string& method, const std::string& path, const json& body, int status) {
    auto r = app_.send(method, path, body.dump(), {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, status) << method << " " << path << " " << body << ": " << r.body;
    return body_of(r);
  }
  json create(const std::string& label) {
    return call("POST", "/api/accounts", {{"label", label}}, 200)["account"];
  }
  TestApp app_;
};

TEST_F(AccountRoutes, CreateListSwitchAndPatch) {
  auto created = call(
      "POST", "/api/accounts",
      {{"label", "  Akun Kedua · Guru "}, {"nip", "  "}, {"defaultSlotPreset", "guru_0630"}}, 200);
  json b = created["account"];
  EXPECT_EQ(b["label"], "Akun Kedua · Guru");
  EXPECT_EQ(b["cdpPort"], 9224);
  EXPECT_TRUE(b["nip"].is_null());
  EXPECT_EQ(b["defaultSlotPreset"], "guru_0630");
  EXPECT_EQ(created["accounts"].size(), 2u);

  auto list = body_of(app_.get("/api/accounts"));
  EXPECT_EQ(list["activeAccountId"], "acc_default");
  ASSERT_EQ(list["accounts"].size(), 2u);
  json first = list["accounts"][0];
  EXPECT_EQ(first["id"], "acc_default");
  EXPECT_EQ(first["active"], true);
  EXPECT_EQ(first["connected"], false);
  EXPECT_EQ(first["mode"], "cdp");
  EXPECT_TRUE(first["tokenExpIso"].is_null());
  EXPECT_TRUE(first["bgRefreshExpIso"].is_null());
  EXPECT_TRUE(first["bgRefreshError"].is_null());
  EXPECT_EQ(list["accounts"][1]["active"], false);
  EXPECT_TRUE(list["db"].contains("counts"));

  auto switched = call("POST", "/api/accounts/switch", {{"accountId", b["id"]}}, 200);
  EXPECT_EQ(switched["account"]["id"], b["id"]);
  EXPECT_EQ(switched["status"]["connected"], false);
  EXPECT_EQ(switched["status"]["dedicatedPort"], 9224);

  // Without an id the active account is patched.
  auto put = call("PUT", "/api/accounts", {{"label", "Guru"}, {"defaultLokasi", "Bogor"}}, 200);
  EXPECT_EQ(put["account"]["id"], b["id"]);
  EXPECT_EQ(put["account"]["label"], "Guru");
  put = call("PUT", "/api/accounts", {{"id", "acc_default"}, {"label", "Utama"}}, 200);
  EXPECT_EQ(put["account"]["label"], "Utama");
  EXPECT_EQ(call("PUT", "/api/accounts", {{"id", "acc_none"}}, 400)["error"],
            "Akun tidak ditemukan.");
}

TEST_F(AccountRoutes, RefusalsOfBadInput) {
  struct Case {
    const char* method;
    const char* path;
    json body;
    const char* error;
  };
  const Case cases[] = {
      {"POST", "/api/accounts", {{"label", "   "}}, "Label akun wajib diisi."},
      {"POST", "/api/accounts", {{"label", 7}}, "Label akun wajib diisi."},
      {"POST", "/api/accounts", json::array(), "Label akun wajib diisi."},
      {"DELETE", "/api/accounts", json::object(), "ID akun wajib diisi."},
      {"DELETE", "/api/accounts", {{"id", 5}}, "ID akun wajib diisi."},
      {"POST", "/api/accounts/switch", json::object(), "Pilih akun terlebih dahulu."},
      {"POST", "/api/accounts/switch", {{"accountId", "acc_none"}}, "Akun tidak ditemukan."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.method, c.path, c.body, 400)["error"], c.error) << c.method << c.body;
  EXPECT_EQ(body_of(app_.get("/api/accounts"))["accounts"].size(), 1u);
}

TEST_F(AccountRoutes, DeletingTheOnlyAccountIsRefusedButItsConnectionStateIsGone) {
  auto& st = app_.state();
  token_cache_put(st.cdp.tokens, 9223, "cached-token", std::nullopt, std::nullopt);
  st.bg_refresh_errors.with([](auto& m) { m["acc_default"] = "old message"; });
  EXPECT_EQ(call("DELETE", "/api/accounts", {{"id", "acc_default"}}, 400)["error"],
            "Minimal harus ada 1 akun tersisa.");
  EXPECT_TRUE(db::get_account(st.storage, "acc_default").has_value());
  EXPECT_FALSE(token_cache_get(st.cdp.tokens, 9223, st.clock));
  EXPECT_TRUE(st.bg_refresh_errors.with([](auto& m) { return m.empty(); }));
}

TEST_F(AccountRoutes, DeletingMakesTheOldestActiveAndTakesTheAccountsRowsWithIt) {
  json b = create("B");
  json c = create("C");
  auto& st = app_.state();
  ASSERT_TRUE(db::token_vault_store(st.storage, c["id"], {{"refreshToken", "r"}}, 1, 2, st.clock));
  call("POST", "/api/accounts/switch", {{"accountId", b["id"]}}, 200);

  // A non-active account goes: still the oldest becomes active.
  auto gone = call("DELETE", "/api/accounts", {{"id", c["id"]}}, 200);
  EXPECT_EQ(gone["activeAccountId"], "acc_default");
  EXPECT_EQ(gone["accounts"].size(), 2u);
  EXPECT_FALSE(db::token_vault_status(st.storage, c["id"]));

  // The oldest itself goes: the next oldest becomes active.
  gone = call("DELETE", "/api/accounts", {{"id", "acc_default"}}, 200);
  EXPECT_EQ(gone["activeAccountId"], b["id"]);
  EXPECT_EQ(body_of(app_.get("/api/status"))["account"]["id"], b["id"]);

  // An id that matches nothing deletes nothing; with two accounts left it is no error.
  create("D");
  EXPECT_EQ(call("DELETE", "/api/accounts", {{"id", "acc_none"}}, 200)["accounts"].size(), 2u);
}

TEST_F(AccountRoutes, ANewAccountNeverGetsTheDeletedHighestPort) {
  json b = create("B");
  EXPECT_EQ(b["cdpPort"], 9224);
  call("DELETE", "/api/accounts", {{"id", b["id"]}}, 200);
  EXPECT_EQ(create("C")["cdpPort"], 9225);
}

TEST_F(AccountRoutes, ABodyThatIsNotJsonIsRefusedBeforeTheHandler) {
  auto r = app_.send("POST", "/api/accounts", "{label", {{"Content-Type", "application/json"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(body_of(app_.get("/api/accounts"))["accounts"].size(), 1u);
}

}  // namespace
}  // namespace sembrani::cdp
