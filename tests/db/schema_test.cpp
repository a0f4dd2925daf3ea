#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "db/accounts.h"
#include "db/storage.h"
#include "support/test_app.h"

namespace sembrani::db {
namespace {

using testing::TempDir;

Storage open_storage(const TempDir& dir) {
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  if (!s) throw std::runtime_error(s.error());
  return *s;
}

std::set<std::string> names_of(const Storage& s, const char* type) {
  return s
      .with([&](SQLite::Database& db) {
        std::set<std::string> out;
        SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = ?1");
        q.bind(1, type);
        while (q.executeStep()) out.insert(q.getColumn(0).getString());
        return out;
      })
      .value();
}

std::string meta_active(const Storage& s) {
  return s
      .with([](SQLite::Database& db) {
        return db.execAndGet("SELECT value FROM meta WHERE key = 'active_account_id'").getString();
      })
      .value();
}

TEST(Schema, FreshDatabaseHasTablesIndexesDefaultAccountAndSettings) {
  TempDir dir;
  Storage s = open_storage(dir);
  auto tables = names_of(s, "table");
  for (const char* t :
       {"meta", "global_settings", "accounts", "templates", "batches", "backups", "token_vault"})
    EXPECT_TRUE(tables.contains(t)) << t;
  auto indexes = names_of(s, "index");
  for (const char* i : {"idx_batches_account", "idx_backups_account", "idx_templates_account"})
    EXPECT_TRUE(indexes.contains(i)) << i;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data" / "backups"));

  auto account = get_account(s, "acc_default");
  ASSERT_TRUE(account) << account.error().message;
  EXPECT_EQ(account->label, "Akun Utama");
  EXPECT_EQ(account->profile_slug, "default");
  EXPECT_EQ(account->cdp_port, 9223);
  EXPECT_EQ(meta_active(s), "acc_default");

  auto pragmas = s.with([](SQLite::Database& db) {
    return std::pair{db.execAndGet("PRAGMA journal_mode").getString(),
                     db.execAndGet("PRAGMA foreign_keys").getInt()};
  });
  EXPECT_EQ(pragmas->first, "wal");
  EXPECT_EQ(pragmas->second, 1);
}

TEST(Schema, OldAccountsTableGainsTheMigratedColumnsWithDefaults) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data");
  {
    // An accounts table from before the four later columns existed.
    SQLite::Database old((dir.path() / "data" / "sembrani.db").string(),
                         SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec(
        "CREATE TABLE accounts (id TEXT PRIMARY KEY, nip TEXT UNIQUE, label TEXT NOT NULL, "
        "nama TEXT, profile_slug TEXT UNIQUE NOT NULL, cdp_port INTEGER UNIQUE NOT NULL, "
        "bg_refresh_enabled INTEGER NOT NULL DEFAULT 0, default_drive_link TEXT NOT NULL "
        "DEFAULT '', default_eviden_name TEXT NOT NULL DEFAULT 'bukti dukung', "
        "default_slot_preset TEXT NOT NULL DEFAULT 'sukabumi', last_connected_at TEXT, "
        "created_at TEXT NOT NULL);"
        "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) VALUES "
        "('acc_old', 'Lama', 'lama', 9300, '2025-01-01T00:00:00.000000+00:00');"
        "INSERT INTO meta VALUES ('active_account_id', 'acc_old');");
  }
  Storage s = open_storage(dir);
  auto account = resolve_active_account(s);
  ASSERT_TRUE(account) << account.error().message;
  EXPECT_EQ(account->id, "acc_old");
  EXPECT_EQ(account->default_lokasi, "");
  EXPECT_EQ(account->drive_links, json::array());
  EXPECT_EQ(account->custom_holidays, json::array());
  EXPECT_EQ(account->profile, json::object());
  // No default account is added beside an existing one, and the active account stays.
  EXPECT_EQ(list_accounts(s)->size(), 1u);
  EXPECT_EQ(meta_active(s), "acc_old");
}

TEST(Schema, EmptyAccountsTableGetsTheDefaultAccountAndActiveKeyBack) {
  TempDir dir;
  {
    Storage s = open_storage(dir);
    s.with([](SQLite::Database& db) {
       db.exec("DELETE FROM accounts");
       db.exec("UPDATE meta SET value = 'acc_gone' WHERE key = 'active_account_id'");
     }).value();
  }
  Storage s = open_storage(dir);
  EXPECT_EQ(list_accounts(s)->size(), 1u);
  EXPECT_EQ(meta_active(s), "acc_default");
}

TEST(Schema, DeletingAnAccountDeletesEverythingThatBelongsToIt) {
  TempDir dir;
  Storage s = open_storage(dir);
  s.with([](SQLite::Database& db) {
     db.exec(
         "INSERT INTO templates VALUES ('acc_default', 'r1', '[]', 't');"
         "INSERT INTO batches (id, account_id, type, label, created_at) VALUES "
         "('b1', 'acc_default', 'daily_push', 'x', 't');"
         "INSERT INTO backups VALUES ('k1', 'acc_default', NULL, 'f.json', 't', '{}');"
         "INSERT INTO token_vault VALUES ('acc_default', 'c', 'i', 'a', NULL, NULL, 't');"
         "DELETE FROM accounts WHERE id = 'acc_default';");
   }).value();
  auto left = s.with([](SQLite::Database& db) {
    return db
        .execAndGet(
            "SELECT (SELECT COUNT(*) FROM templates) + (SELECT COUNT(*) FROM batches) + "
            "(SELECT COUNT(*) FROM backups) + (SELECT COUNT(*) FROM token_vault)")
        .getInt();
  });
  EXPECT_EQ(*left, 0);
}

TEST(Schema, AMigrationThatFailsStopsTheStartAndLeavesTheFileAsItWas) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data");
  const std::string path = (dir.path() / "data" / "sembrani.db").string();
  {
    // "accounts" is a view here, so the columns it lacks cannot be added to it; it has a row, so
    // no default account is needed and only the migration can fail.
    SQLite::Database old(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec(
        "CREATE TABLE old_accounts (id TEXT PRIMARY KEY, label TEXT NOT NULL);"
        "INSERT INTO old_accounts VALUES ('acc_old', 'Lama');"
        "CREATE VIEW accounts AS SELECT * FROM old_accounts;");
  }
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  ASSERT_FALSE(s) << "the start went on with columns missing";
  EXPECT_EQ(s.error(), "Inisialisasi tabel gagal: Cannot add a column to a view");

  // All or nothing: the tables the schema made before the failing step are gone again.
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE name = 'templates'").getInt(),
            0);
}

TEST(Schema, OnlyTheStartThatMadeTheDatabaseCountsAsCreatingIt) {
  TempDir dir;
  EXPECT_TRUE(open_storage(dir).created);
  EXPECT_FALSE(open_storage(dir).created);

  // An empty file left by an earlier failed start holds nothing either.
  TempDir other;
  std::filesystem::create_directories(other.path() / "data");
  std::ofstream(other.path() / "data" / "sembrani.db").flush();
  EXPECT_TRUE(open_storage(other).created);
}

TEST(Schema, UnusableDataFolderNamesTheFailingStep) {
  TempDir dir;
  // A file where the data folder should be: the folder cannot be created.
  std::filesystem::path blocked = dir.path() / "blocked";
  { std::ofstream(blocked) << "x"; }
  auto s = init_storage(dir.path(), blocked, Clock{});
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().starts_with("Gagal membuat folder data: ")) << s.error();
}

}  // namespace
}  // namespace sembrani::db
