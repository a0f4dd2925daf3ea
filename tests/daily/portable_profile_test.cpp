// Activity templates and the portable profile file, over real HTTP where the file travels.
#include <gtest/gtest.h>

#include "daily/templates.h"
#include "db/accounts.h"
#include "db/settings.h"
#include "support/storage_fixture.h"
#include "support/test_app.h"

namespace sembrani::daily {
namespace {

using testing::TestApp;
using TemplatesTest = testing::StorageTest;

json body_of(const HttpResponse& r) {
  return json::parse(r.body);
}

TEST_F(TemplatesTest, StoredCleanedTrimmedAndNeverDeleted) {
  json sixty = json::array();
  for (int i = 0; i < 60; ++i) sixty.push_back("baris " + std::to_string(i));
  ASSERT_TRUE(store_templates(s_, "acc_default",
                              {{" ra-1 ", {"  satu  ", "", 3, "dua"}},
                               {"ra-2", json::array()},
                               {"   ", {"x"}},
                               {"ra-3", sixty},
                               {"ra-4", "not a list"}},
                              Clock{}));
  json t = load_templates(s_, "acc_default");
  EXPECT_EQ(t["ra-1"], (json{"satu", "dua"}));
  EXPECT_EQ(t["ra-2"], json::array());
  EXPECT_EQ(t["ra-4"], json::array());
  EXPECT_EQ(t["ra-3"].size(), 50u);
  EXPECT_EQ(t["ra-3"][49], "baris 49");
  EXPECT_EQ(t.size(), 4u);
  auto raw = s_.with([](SQLite::Database& db) {
    return db.execAndGet("SELECT lines_json FROM templates WHERE renaksi_key = 'ra-1'").getString();
  });
  EXPECT_EQ(*raw, R"(["satu","dua"])");

  ASSERT_TRUE(store_templates(s_, "acc_default", {{"ra-5", {"lima"}}}, Clock{}));
  ASSERT_TRUE(store_templates(s_, "acc_default", json::array(), Clock{}));
  EXPECT_EQ(load_templates(s_, "acc_default").size(), 5u);
  EXPECT_EQ(load_templates(s_, "acc_other"), json::object());
}

TEST_F(TemplatesTest, AFailedSaveWritesNothing) {
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON templates WHEN NEW.renaksi_key = 'b' BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  auto r = store_templates(s_, "acc_default", {{"a", {"x"}}, {"b", {"y"}}}, Clock{});
  ASSERT_FALSE(r);
  EXPECT_EQ(load_templates(s_, "acc_default"), json::object());
}

TEST(PortableProfile, ExportImportRoundTripIntoASecondAccount) {
  TestApp app;
  auto& st = app.state();
  ASSERT_TRUE(db::update_account_settings(st.storage, "acc_default",
                                          {{"label", "Sumber"},
                                           {"defaultDriveLink", "https://drive/a"},
                                           {"defaultEvidenName", "bukti"},
                                           {"defaultSlotPreset", "guru_0630"},
                                           {"defaultLokasi", "Bogor"},
                                           {"driveLinks", {{{"label", "A"}, {"url", "https://a"}}}},
                                           {"customHolidays", {"2026-08-17"}},
                                           {"profile", {{"jabatan", "Guru"}}}}));
  ASSERT_TRUE(db::set_global_setting(st.storage, db::kGeminiKeySetting, "gemini-secret-1234"));
  ASSERT_TRUE(store_templates(st.storage, "acc_default", {{"ra-1", {"kalimat"}}}, st.clock));

  auto exported = app.get("/api/profile-data/export");
  ASSERT_EQ(exported.status, 200);
  EXPECT_EQ(exported.header("content-type"), "application/json; charset=utf-8");
  auto disposition = exported.header("content-disposition").value_or("");
  EXPECT_TRUE(disposition.starts_with("attachment; filename=\"sembrani_data_")) << disposition;
  EXPECT_EQ(exported.body.find("secret"), std::string::npos);
  EXPECT_EQ(exported.body.find("Guru"), std::string::npos);  // the employee profile stays home
  json file = json::parse(exported.body);
  EXPECT_EQ(file["format"], "sembrani-portable-profile");
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["accountLabel"], "Sumber");
  EXPECT_EQ(file["templates"], (json{{"ra-1", {"kalimat"}}}));
  EXPECT_EQ(file["settings"].size(), 6u);

  auto target = db::create_account(st.storage, {.label = "Tujuan"}, st.clock);
  ASSERT_TRUE(db::set_active_account(st.storage, target->id));
  // Keys the export never writes change nothing, even when a file carries them.
  file["settings"]["label"] = "Dari File";
  file["settings"]["bgRefreshEnabled"] = true;
  file["settings"]["profile"] = {{"jabatan", "Palsu"}};
  file["version"] = 99;
  auto imported = app.post_json("/api/profile-data/import", file);
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(body_of(imported)["imported"],
            (json{{"templatesCount", 1}, {"driveLinksCount", 1}, {"holidaysCount", 1}}));

  auto a = db::get_account(st.storage, target->id).value();
  EXPECT_EQ(a.label, "Tujuan");
  EXPECT_FALSE(a.bg_refresh_enabled);
  EXPECT_EQ(a.profile, json::object());
  EXPECT_EQ(a.default_drive_link, "https://drive/a");
  EXPECT_EQ(a.default_eviden_name, "bukti");
  EXPECT_EQ(a.default_slot_preset, "guru_0630");
  EXPECT_EQ(a.default_lokasi, "Bogor");
  EXPECT_EQ(a.drive_links, (json{{{"label", "A"}, {"url", "https://a"}}}));
  EXPECT_EQ(a.custom_holidays, (json{"2026-08-17"}));
  EXPECT_EQ(load_templates(st.storage, target->id), (json{{"ra-1", {"kalimat"}}}));
}

TEST(PortableProfile, RefusalsAndPartialFiles) {
  TestApp app;
  auto& st = app.state();
  struct Case {
    json file;
    const char* error;
  };
  for (const auto& c :
       {Case{{{"format", "other"}, {"settings", json::object()}},
             "Format file cadangan tidak dikenali."},
        Case{json::array(), "Format file cadangan tidak dikenali."},
        Case{{{"format", "sembrani-portable-profile"}, {"templates", {{"a", {"x"}}}}},
             "Data pengaturan kosong."}}) {
    auto r = app.post_json("/api/profile-data/import", c.file);
    EXPECT_EQ(r.status, 400) << c.file;
    EXPECT_EQ(body_of(r)["error"], c.error) << c.file;
  }
  EXPECT_EQ(load_templates(st.storage, "acc_default"), json::object());

  ASSERT_TRUE(db::update_account_settings(st.storage, "acc_default", {{"defaultLokasi", "Bogor"}}));
  auto r =
      app.post_json("/api/profile-data/import", {{"format", "sembrani-portable-profile"},
                                                 {"settings", {{"defaultDriveLink", "https://x"}}},
                                                 {"templates", "not an object"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(body_of(r)["imported"],
            (json{{"templatesCount", 0}, {"driveLinksCount", 0}, {"holidaysCount", 0}}));
  auto a = db::get_account(st.storage, "acc_default").value();
  EXPECT_EQ(a.default_drive_link, "https://x");
  EXPECT_EQ(a.default_lokasi, "Bogor");
}

}  // namespace
}  // namespace sembrani::daily
