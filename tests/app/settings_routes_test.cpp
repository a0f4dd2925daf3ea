// GET and POST /api/settings and GET /api/status over real HTTP.
#include <gtest/gtest.h>

#include <map>

#include "db/accounts.h"
#include "db/settings.h"
#include "platform/platform.h"
#include "support/test_app.h"

namespace sembrani::app {
namespace {

using testing::TestApp;

json body_of(const HttpResponse& r) {
  return json::parse(r.body);
}

// No GEMINI_API_KEY whatever the test process was started with.
void fix_environment(TestApp& app, std::map<std::string, std::string> variables = {}) {
  app.state().cdp.environment = platform::Environment::fixed(std::move(variables));
}

class SettingsRoutes : public ::testing::Test {
 protected:
  SettingsRoutes() { fix_environment(app_); }
  TestApp app_;
};

TEST_F(SettingsRoutes, PostOrderTable) {
  struct Case {
    const char* what;
    std::optional<std::string> env;
    std::vector<json> posts;  // in order; the last one's reply is checked
    int status;
    json expected;  // members of the last reply
  };
  const Case cases[] = {
      {"new key with clear leaves no key",
       std::nullopt,
       {{{"geminiApiKey", "key-1111"}}, {{"geminiApiKey", "key-2222"}, {"clearGeminiKey", true}}},
       200,
       {{"hasGeminiKey", false}, {"geminiKeySource", "none"}, {"geminiKeyMask", ""}}},
      {"a key is stored trimmed and shown masked",
       std::nullopt,
       {{{"geminiApiKey", "  AIza-secret-9876  "}}},
       200,
       {{"hasGeminiKey", true}, {"geminiKeySource", "db"}, {"geminiKeyMask", "••••9876"}}},
      {"a blank key leaves the stored key",
       std::nullopt,
       {{{"geminiApiKey", "first-5555"}}, {{"geminiApiKey", "   "}}},
       200,
       {{"geminiKeyMask", "••••5555"}}},
      {"unsupported model is refused and nothing changes",
       std::nullopt,
       {{{"geminiApiKey", "new-key-7777"}, {"geminiModel", "gpt-9"}, {"defaultLokasi", "X"}}},
       400,
       {{"error", "Pilihan model AI tidak didukung."}}},
      {"supported model stored trimmed",
       std::nullopt,
       {{{"geminiModel", " gemini-4-argon "}}},
       200,
       {{"geminiModel", "gemini-4-argon"}}},
      {"environment key when none is stored",
       std::string("env-key-4444"),
       {{{"defaultLokasi", "Bogor"}}},
       200,
       {{"geminiKeySource", "env"}, {"geminiKeyMask", "••••4444"}, {"defaultLokasi", "Bogor"}}},
      {"the account patch applies",
       std::nullopt,
       {{{"customHolidays", {"2026-08-17", "2026-08-17"}}, {"label", "Baru"}}},
       200,
       {{"customHolidays", {"2026-08-17"}}}},
  };
  for (const auto& c : cases) {
    TestApp app;
    if (c.env)
      fix_environment(app, {{"GEMINI_API_KEY", *c.env}});
    else
      fix_environment(app);
    HttpResponse last;
    for (const auto& post : c.posts) last = app.post_json("/api/settings", post);
    EXPECT_EQ(last.status, c.status) << c.what << ": " << last.body;
    json reply = body_of(last);
    for (const auto& [k, v] : c.expected.items()) EXPECT_EQ(reply[k], v) << c.what << " " << k;
    EXPECT_EQ(reply.dump().find("secret"), std::string::npos) << c.what;
    if (c.status == 400) {
      auto settings = body_of(app.get("/api/settings"));
      EXPECT_EQ(settings["hasGeminiKey"], false) << c.what;
      EXPECT_EQ(settings["defaultLokasi"], "") << c.what;
    }
  }
}

TEST_F(SettingsRoutes, GetCarriesTheAccountTheModelsAndTheDatabase) {
  auto r = body_of(app_.get("/api/settings"));
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["geminiModel"], "gemini-4-hydrogen");
  EXPECT_EQ(r["allowedModels"].size(), 5u);
  EXPECT_EQ(r["account"]["id"], "acc_default");
  EXPECT_EQ(r["defaultEvidenName"], "bukti dukung");
  EXPECT_EQ(r["defaultSlotPreset"], "sukabumi");
  EXPECT_EQ(r["bgRefreshEnabled"], false);
  EXPECT_TRUE(r.contains("db"));
  EXPECT_FALSE(body_of(app_.post_json("/api/settings", json::object())).contains("db"));
}

TEST_F(SettingsRoutes, AFailedPatchIsReportedNotAnsweredAsSaved) {
  // The account disappears under the request: the save did not happen.
  auto& st = app_.state();
  ASSERT_TRUE(st.storage.with([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON accounts BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END");
  }));
  auto r = app_.post_json("/api/settings", {{"defaultLokasi", "Bogor"}});
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_NE(body_of(r)["error"].get<std::string>().find("disk full"), std::string::npos);
}

TEST_F(SettingsRoutes, AModelThatCannotBeStoredIsReportedNotAnsweredAsSaved) {
  auto& st = app_.state();
  ASSERT_TRUE(st.storage.with([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse_model BEFORE INSERT ON global_settings WHEN NEW.key = 'geminiModel' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }));
  auto r = app_.post_json("/api/settings", {{"geminiModel", "gemini-4-argon"}});
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_NE(body_of(r)["error"].get<std::string>().find("disk full"), std::string::npos);
}

TEST_F(SettingsRoutes, StatusWithoutABrowser) {
  auto& st = app_.state();
  ASSERT_TRUE(db::update_account_settings(
      st.storage, "acc_default",
      {{"bgRefreshEnabled", true}, {"driveLinks", {{{"url", "https://d"}}}}}));
  st.bg_refresh_errors.with(
      [](auto& m) { m["acc_default"] = "Gagal memperpanjang sesi (kode 503)."; });
  auto r = body_of(app_.get("/api/status"));
  json s = r["status"];
  EXPECT_EQ(s["connected"], false);
  EXPECT_EQ(s["mode"], "cdp");
  EXPECT_TRUE(s["tokenInfo"].is_null());
  EXPECT_TRUE(s["lastError"].is_string());
  EXPECT_EQ(s["dedicatedPort"], 9223);
  EXPECT_EQ(s["origin"], st.settings.ekinerja_origin);
  EXPECT_EQ(s["bgRefreshError"], "Gagal memperpanjang sesi (kode 503).");
  // Renewal on without a vault row: bgRefreshExpIso stays as the probe set it (absent).
  EXPECT_FALSE(s.contains("bgRefreshExpIso"));
  EXPECT_EQ(r["accounts"], (json{{{"id", "acc_default"},
                                  {"label", "Akun Utama"},
                                  {"nip", nullptr},
                                  {"nama", nullptr},
                                  {"cdpPort", 9223},
                                  {"bgRefreshEnabled", true}}}));
  EXPECT_EQ(r["driveLinks"], (json{{{"label", "Link Bukti"}, {"url", "https://d"}}}));
  EXPECT_TRUE(r["activeJobId"].is_null());
  EXPECT_EQ(r["hasGeminiKey"], false);
  EXPECT_TRUE(r.contains("update"));
  EXPECT_TRUE(r.contains("db"));
}

TEST_F(SettingsRoutes, NoAccountAnswers500) {
  ASSERT_TRUE(
      app_.state().storage.with([](SQLite::Database& db) { db.exec("DELETE FROM accounts"); }));
  for (const char* path : {"/api/status", "/api/settings", "/api/accounts"}) {
    auto r = app_.get(path);
    EXPECT_EQ(r.status, 500) << path;
    EXPECT_EQ(body_of(r)["error"], "Tidak ada akun tersimpan.") << path;
  }
}

}  // namespace
}  // namespace sembrani::app
