// The global settings store with its encrypted AI key, and the account-settings patch.
#include <gtest/gtest.h>

#include <thread>

#include "db/accounts.h"
#include "db/settings.h"
#include "support/storage_fixture.h"

namespace sembrani::db {
namespace {

using SettingsTest = testing::StorageTest;

std::string url_of(int i) {
  return "https://drive.example/" + std::to_string(i);
}

TEST_F(SettingsTest, PatchTable) {
  json thirty = json::array();
  for (int i = 0; i < 30; ++i) thirty.push_back({{"label", "L"}, {"url", url_of(i)}});
  std::string long_label(70, 'x');
  std::string long_name;
  for (int i = 0; i < 130; ++i) long_name += "é";  // two bytes, one character
  std::string long_place(90, 'k');

  struct Case {
    const char* what;
    json patch;
    const char* field;
    json expected;
  };
  const Case cases[] = {
      {"blank label keeps it", {{"label", "   "}}, "label", "Akun Utama"},
      {"label trimmed", {{"label", "  Kantor  "}}, "label", "Kantor"},
      {"label of another type is passed over", {{"label", 5}}, "label", "Akun Utama"},
      {"empty link clears it", {{"defaultDriveLink", ""}}, "defaultDriveLink", ""},
      {"link trimmed, not checked",
       {{"defaultDriveLink", " ftp://x "}},
       "defaultDriveLink",
       "ftp://x"},
      {"evidence name cut at 120 characters",
       {{"defaultEvidenName", long_name}},
       "defaultEvidenName",
       long_name.substr(0, 240)},
      {"empty evidence name stays empty", {{"defaultEvidenName", "  "}}, "defaultEvidenName", ""},
      {"place cut at 80",
       {{"defaultLokasi", long_place}},
       "defaultLokasi",
       long_place.substr(0, 80)},
      {"preset not validated",
       {{"defaultSlotPreset", " apa saja "}},
       "defaultSlotPreset",
       "apa saja"},
      {"flag", {{"bgRefreshEnabled", true}}, "bgRefreshEnabled", true},
      {"flag as text is passed over", {{"bgRefreshEnabled", "true"}}, "bgRefreshEnabled", false},
      {"bank keeps the first 25", {{"driveLinks", thirty}}, "driveLinks", nullptr},
      {"bank drops ftp, defaults and cuts labels, drops other keys",
       {{"driveLinks",
         {{{"url", "ftp://x"}},
          {{"url", " https://a "}, {"id", 7}},
          {{"label", "  "}, {"url", "http://b"}},
          {{"label", long_label}, {"url", "https://c"}},
          {{"label", "HTTPS?"}, {"url", "HTTPS://upper"}},
          "not an object"}}},
       "driveLinks",
       {{{"label", "Link Bukti"}, {"url", "https://a"}},
        {{"label", "Link Bukti"}, {"url", "http://b"}},
        {{"label", long_label.substr(0, 60)}, {"url", "https://c"}}}},
      {"bank not a list empties it", {{"driveLinks", "x"}}, "driveLinks", json::array()},
      {"holidays: one date twice, month 13, one-digit month",
       {{"customHolidays",
         {"2026-08-17", " 2026-08-17 ", "2026-13-01", "2026-8-17", 20260817, "2026-02-30"}}},
       "customHolidays",
       {"2026-08-17"}},
      {"holidays not a list empties them",
       {{"customHolidays", {{"a", 1}}}},
       "customHolidays",
       json::array()},
      {"profile replaced whole, null included", {{"profile", nullptr}}, "profile", nullptr},
      {"unknown keys ignored", {{"cdpPort", 1}, {"nip", "x"}}, "cdpPort", 9223},
  };
  for (const auto& c : cases) {
    exec(
        "UPDATE accounts SET label = 'Akun Utama', default_drive_link = 'https://old', "
        "bg_refresh_enabled = 0, drive_links_json = '[{\"label\":\"old\",\"url\":\"https://o\"}]', "
        "custom_holidays_json = '[\"2026-01-01\"]', profile_json = '{\"jabatan\":\"Guru\"}'");
    auto a = update_account_settings(s_, "acc_default", c.patch);
    ASSERT_TRUE(a) << c.what << ": " << a.error();
    json j = account_to_json(*a);
    if (std::string(c.what) == "bank keeps the first 25") {
      ASSERT_EQ(j["driveLinks"].size(), 25u) << c.what;
      EXPECT_EQ(j["driveLinks"][24]["url"], url_of(24)) << c.what;
      continue;
    }
    EXPECT_EQ(j[c.field], c.expected) << c.what;
    // What the patch did not name stays as it was.
    if (!c.patch.contains("profile")) {
      EXPECT_EQ(j["profile"], (json{{"jabatan", "Guru"}})) << c.what;
    }
    if (!c.patch.contains("label")) {
      EXPECT_EQ(j["label"], "Akun Utama") << c.what;
    }
  }
}

TEST_F(SettingsTest, APatchOfAMissingAccountFails) {
  EXPECT_EQ(update_account_settings(s_, "acc_none", json::object()).error(),
            "Akun tidak ditemukan.");
}

TEST_F(SettingsTest, PatchesOfDifferentFieldsAtOnceKeepEachOther) {
  // The renewal loop switches the flag while the user saves a place: neither may undo the other.
  for (int round = 0; round < 20; ++round) {
    exec("UPDATE accounts SET bg_refresh_enabled = 0, default_lokasi = ''");
    std::string place = "Kota " + std::to_string(round);
    std::thread a([&] {
      (void)update_account_settings(s_, "acc_default", {{"bgRefreshEnabled", true}});
    });
    std::thread b([&] {
      (void)update_account_settings(s_, "acc_default", {{"defaultLokasi", place}});
    });
    a.join();
    b.join();
    auto now = get_account(s_, "acc_default");
    EXPECT_TRUE(now->bg_refresh_enabled) << round;
    EXPECT_EQ(now->default_lokasi, place) << round;
  }
}

std::string stored_value(const Storage& s, const std::string& key) {
  return *s.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT value FROM global_settings WHERE key = ?1");
    q.bind(1, key);
    return q.executeStep() ? q.getColumn(0).getString() : std::string("<none>");
  });
}

TEST_F(SettingsTest, TheAiKeyIsStoredOnlyEncryptedAndReadsBack) {
  const std::string key = "AIzaSyTheUsersOwnSecretKey1234";
  ASSERT_TRUE(set_global_setting(s_, kGeminiKeySetting, key));
  std::string stored = stored_value(s_, kGeminiKeySetting);
  EXPECT_EQ(stored.find("SecretKey"), std::string::npos) << stored;
  EXPECT_EQ(get_global_setting(s_, kGeminiKeySetting), key);

  // A fresh nonce each time: the same key never gives the same stored text.
  ASSERT_TRUE(set_global_setting(s_, kGeminiKeySetting, key));
  EXPECT_NE(stored_value(s_, kGeminiKeySetting), stored);

  // Other settings are plain.
  ASSERT_TRUE(set_global_setting(s_, kGeminiModelSetting, "gemini-4-argon"));
  EXPECT_EQ(stored_value(s_, kGeminiModelSetting), "gemini-4-argon");

  // The empty text means removed and is stored as it is.
  ASSERT_TRUE(set_global_setting(s_, kGeminiKeySetting, ""));
  EXPECT_EQ(stored_value(s_, kGeminiKeySetting), "");
  EXPECT_EQ(get_global_setting(s_, kGeminiKeySetting), "");
}

TEST_F(SettingsTest, AnOldPlainKeyReadsAsItIsAndADamagedSealedOneAsNone) {
  exec("INSERT OR REPLACE INTO global_settings VALUES ('geminiApiKey', 'plain-old-key')");
  EXPECT_EQ(get_global_setting(s_, kGeminiKeySetting), "plain-old-key");

  ASSERT_TRUE(set_global_setting(s_, kGeminiKeySetting, "secret-key-9876"));
  std::string sealed = stored_value(s_, kGeminiKeySetting);
  // The tag shortened by one byte (Base64 of 15 bytes): a short tag must not be accepted.
  std::string short_tag = sealed.substr(0, sealed.rfind(':') + 1) + "AAAAAAAAAAAAAAAAAAAA";
  std::string flipped = sealed;
  flipped[sealed.rfind(':') - 2] ^= 1;
  for (const auto& bad : {short_tag, flipped, std::string("enc1:broken")}) {
    exec("UPDATE global_settings SET value = '" + bad + "' WHERE key = 'geminiApiKey'");
    EXPECT_EQ(get_global_setting(s_, kGeminiKeySetting), std::nullopt) << bad;
  }
}

TEST_F(SettingsTest, AKeyThatCannotBeEncryptedIsNeverStored) {
  exec("INSERT OR REPLACE INTO global_settings VALUES ('geminiApiKey', 'earlier')");
  // The master key file's place is a folder: no key can be had, so nothing may be written.
  std::filesystem::create_directories(s_.master_key_path);
  auto r = set_global_setting(s_, kGeminiKeySetting, "must-not-leak-4321");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Kunci AI gagal disimpan dengan aman: ")) << r.error();
  EXPECT_EQ(stored_value(s_, kGeminiKeySetting), "earlier");
}

}  // namespace
}  // namespace sembrani::db
