#include <gtest/gtest.h>

#include "db/accounts.h"
#include "db/storage.h"
#include "support/storage_fixture.h"

namespace sembrani::db {
namespace {

using testing::TempDir;

using AccountsTest = testing::StorageTest;

TEST_F(AccountsTest, ActiveAccountFallsBackToTheOldestWithoutTouchingMeta) {
  exec(
      "INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) VALUES "
      "('acc_old', 'A', 'a', 9300, '2000-01-01T00:00:00.000000+00:00');"
      "DELETE FROM meta;");
  EXPECT_EQ(resolve_active_account(s_)->id, "acc_old");  // no meta row

  exec("INSERT INTO meta VALUES ('active_account_id', 'acc_gone')");
  EXPECT_EQ(resolve_active_account(s_)->id, "acc_old");  // meta names a deleted account
  auto meta = s_.with([](SQLite::Database& db) {
    return db.execAndGet("SELECT value FROM meta WHERE key = 'active_account_id'").getString();
  });
  EXPECT_EQ(*meta, "acc_gone");

  exec("UPDATE meta SET value = 'acc_default'");
  EXPECT_EQ(resolve_active_account(s_)->id, "acc_default");

  exec("DELETE FROM accounts");
  auto none = resolve_active_account(s_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), (LocalFailure{LocalKind::Storage, "Tidak ada akun tersimpan."}));
}

TEST_F(AccountsTest, DamagedRowsReadWithDefaultsOrAreLeftOut) {
  exec(
      "UPDATE accounts SET drive_links_json = 'not json', profile_json = '[broken' "
      "WHERE id = 'acc_default';");
  auto list = list_accounts(s_);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().drive_links, json::array());
  EXPECT_EQ(list->front().profile, json::object());

  // A row without a label cannot come from this program; it is refused, not guessed at.
  exec(
      "PRAGMA ignore_check_constraints = 1;"
      "CREATE TABLE t AS SELECT * FROM accounts;"
      "DROP TABLE accounts;"
      "CREATE TABLE accounts AS SELECT * FROM t;"
      "DROP TABLE t;"
      "INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) VALUES "
      "('acc_nolabel', NULL, 'n', 9400, '2030-01-01T00:00:00.000000+00:00');");
  EXPECT_EQ(list_accounts(s_)->size(), 1u);
  // Unreadable, not missing: what is there is named, and another account is not taken for it.
  auto broken = get_account(s_, "acc_nolabel");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, LocalKind::Unreadable);
  EXPECT_NE(broken.error().message.find("label"), std::string::npos) << broken.error().message;
  EXPECT_EQ(get_account(s_, "acc_none").error(),
            (LocalFailure{LocalKind::NotFound, "Akun tidak ditemukan."}));
  exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('active_account_id', 'acc_nolabel')");
  EXPECT_EQ(resolve_active_account(s_).error(), broken.error());
}

TEST_F(AccountsTest, JsonFormOfANeverConnectedAccount) {
  auto a = get_account(s_, "acc_default");
  json j = account_to_json(*a);
  EXPECT_TRUE(j["nip"].is_null());
  EXPECT_TRUE(j["nama"].is_null());
  EXPECT_TRUE(j["lastConnectedAt"].is_null());
  EXPECT_EQ(j["profile"], json::object());
  EXPECT_EQ(j["cdpPort"], 9223);
  EXPECT_EQ(j["bgRefreshEnabled"], false);
  EXPECT_EQ(j["profileDir"], (dir_.path() / "data" / "chrome-profile" / "default").string());
  EXPECT_EQ(j.size(), 17u);
}

TEST_F(AccountsTest, IdentityUpdateKeepsNameWithoutOneAndReplacesProfileWhole) {
  auto first = update_account_identity(s_, "acc_default", "1985", std::string("Budi"),
                                       json{{"jabatan", "Guru"}, {"unit_kerja", "SD"}}, Clock{});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->nama, "Budi");
  ASSERT_TRUE(first->last_connected_at);

  auto second = update_account_identity(s_, "acc_default", "1986", std::nullopt,
                                        json{{"jabatan", "Kepala"}}, Clock{});
  EXPECT_EQ(second->nip, "1986");
  EXPECT_EQ(second->nama, "Budi");
  EXPECT_EQ(second->profile, (json{{"jabatan", "Kepala"}}));

  auto third =
      update_account_identity(s_, "acc_default", "1986", std::nullopt, std::nullopt, Clock{});
  EXPECT_EQ(third->profile, (json{{"jabatan", "Kepala"}}));

  auto missing = update_account_identity(s_, "acc_none", "1", std::nullopt, std::nullopt, Clock{});
  EXPECT_EQ(missing.error(), "Akun tidak ditemukan.");

  // nip is unique: a second account may not take the same number.
  exec(
      "INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) VALUES "
      "('acc_b', 'B', 'b', 9224, 'x')");
  auto clash = update_account_identity(s_, "acc_b", "1986", std::nullopt, std::nullopt, Clock{});
  ASSERT_FALSE(clash);
  EXPECT_NE(clash.error().find("UNIQUE"), std::string::npos) << clash.error();
}

}  // namespace
}  // namespace sembrani::db
