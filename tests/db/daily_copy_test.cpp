#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "app/app_state.h"
#include "db/daily_copy.h"
#include "db/routes.h"
#include "db/storage.h"
#include "support/helpers.h"
#include "support/test_app.h"

namespace sembrani::db {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

Clock fixed_day() {
  using namespace std::chrono;
  return testing::fixed_clock(WallTime{sys_days{2026y / 12 / 31} + 9h});
}

// The folder's files, without the copy lock.
std::vector<std::string> copies_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != kCopyLockName) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DailyCopy, CopiesIntoAFolderWhosePathHoldsASingleQuote) {
  TempDir dir;
  fs::path base = dir.path() / "Dinas O'Brien";
  auto s = init_storage(base, base / "data", Clock{});
  ASSERT_TRUE(s) << s.error();
  ASSERT_TRUE(make_daily_db_copy(*s, fixed_day()));
  fs::path copy = base / "data" / "db-backups" / "sembrani_2026-12-31.db";
  ASSERT_TRUE(fs::exists(copy));
  // The copy is a complete database of its own, and nothing of its making is left beside it.
  SQLite::Database db(copy.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet("SELECT label FROM accounts").getString(), "Akun Utama");
  EXPECT_EQ(copies_in(base / "data" / "db-backups"),
            std::vector<std::string>{"sembrani_2026-12-31.db"});
}

TEST(DailyCopy, IsTakenBesideTheProgramsConnectionFromWhatIsCommitted) {
  TempDir dir;
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  ASSERT_TRUE(s) << s.error();
  fs::path backups = dir.path() / "data" / "db-backups";
  fs::create_directories(backups);
  // A copy that a killed run left half-written under its working name.
  std::ofstream(backups / "sembrani_2026-12-31.db.part") << "half";

  // A write is under way on the program's connection while the copy runs.
  s->with([](SQLite::Database& db) {
     db.exec("BEGIN IMMEDIATE");
     db.exec(
         "INSERT INTO batches (id, account_id, type, label, created_at) VALUES "
         "('b1', 'acc_default', 't', 'l', 'c')");
   }).value();
  auto made = make_daily_db_copy(*s, fixed_day());
  s->with([](SQLite::Database& db) { db.exec("ROLLBACK"); }).value();
  ASSERT_TRUE(made) << made.error();

  SQLite::Database copy((backups / "sembrani_2026-12-31.db").string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(copy.execAndGet("SELECT COUNT(*) FROM batches").getInt(), 0);
  EXPECT_EQ(copy.execAndGet("SELECT COUNT(*) FROM accounts").getInt(), 1);
  EXPECT_EQ(copies_in(backups), std::vector<std::string>{"sembrani_2026-12-31.db"});
}

TEST(DailyCopy, KeepsTheSevenNewestAndLeavesOtherFilesAlone) {
  TempDir dir;
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  fs::path backups = dir.path() / "data" / "db-backups";
  fs::create_directories(backups);
  for (int day = 20; day <= 28; ++day)
    std::ofstream(backups / ("sembrani_2026-12-" + std::to_string(day) + ".db")) << "old";
  std::ofstream(backups / "notes.txt") << "keep";
  ASSERT_TRUE(make_daily_db_copy(*s, fixed_day()));
  EXPECT_EQ(copies_in(backups),
            (std::vector<std::string>{"notes.txt", "sembrani_2026-12-23.db",
                                      "sembrani_2026-12-24.db", "sembrani_2026-12-25.db",
                                      "sembrani_2026-12-26.db", "sembrani_2026-12-27.db",
                                      "sembrani_2026-12-28.db", "sembrani_2026-12-31.db"}));
}

TEST(DailyCopy, TodaysCopyIsMadeOnceButRotationStillRuns) {
  TempDir dir;
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  fs::path backups = dir.path() / "data" / "db-backups";
  fs::create_directories(backups);
  std::ofstream(backups / "sembrani_2026-12-31.db") << "earlier today";
  for (int day = 1; day <= 8; ++day)
    std::ofstream(backups / ("sembrani_2026-11-0" + std::to_string(day) + ".db")) << "old";
  ASSERT_TRUE(make_daily_db_copy(*s, fixed_day()));
  std::ifstream today(backups / "sembrani_2026-12-31.db");
  std::string content((std::istreambuf_iterator<char>(today)), {});
  EXPECT_EQ(content, "earlier today");
  EXPECT_EQ(copies_in(backups).size(), 7u);
  EXPECT_EQ(copies_in(backups).front(), "sembrani_2026-11-03.db");
}

TEST(DailyCopy, WhileAnotherProcessIsCopyingNothingIsTouched) {
  TempDir dir;
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  fs::path backups = dir.path() / "data" / "db-backups";
  fs::create_directories(backups);
  std::ofstream(backups / "sembrani_2026-12-31.db.part") << "being written by the other copy";
  for (int day = 20; day <= 28; ++day)
    std::ofstream(backups / ("sembrani_2026-12-" + std::to_string(day) + ".db")) << "old";

  // A lock taken through its own descriptor conflicts as another process's would.
  int other = ::open((backups / kCopyLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(make_daily_db_copy(*s, fixed_day()));
  EXPECT_EQ(copies_in(backups).size(), 10u);  // the nine old ones and the other's file
  EXPECT_TRUE(fs::exists(backups / "sembrani_2026-12-31.db.part"));

  ::close(other);
  ASSERT_TRUE(make_daily_db_copy(*s, fixed_day()));
  EXPECT_TRUE(fs::exists(backups / "sembrani_2026-12-31.db"));
  EXPECT_FALSE(fs::exists(backups / "sembrani_2026-12-31.db.part"));
  EXPECT_EQ(copies_in(backups).size(), 7u);
}

TEST(DailyCopy, AFolderThatCannotBeMadeIsAFailureOfTheCopyOnly) {
  TempDir dir;
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  std::ofstream(dir.path() / "data" / "db-backups") << "a file in the way";
  EXPECT_FALSE(make_daily_db_copy(*s, fixed_day()));
  // The database itself is untouched and usable.
  EXPECT_EQ(db_info(*s).value()["counts"]["accounts"], 1);
}

TEST(DbInfo, CountsRowsAndReportsTheFileSize) {
  TempDir dir;
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  s->with([](SQLite::Database& db) {
     db.exec(
         "INSERT INTO batches (id, account_id, type, label, created_at) VALUES "
         "('b1', 'acc_default', 't', 'l', 'c'), ('b2', 'acc_default', 't', 'l', 'c');"
         "INSERT INTO token_vault VALUES ('acc_default', 'c', 'i', 'a', NULL, NULL, 't');");
   }).value();
  json info = db_info(*s).value();
  EXPECT_EQ(info["path"], (dir.path() / "data" / "sembrani.db").string());
  EXPECT_EQ(info["journalMode"], "wal");
  EXPECT_GT(info["sizeBytes"].get<std::int64_t>(), 0);
  EXPECT_EQ(
      info["counts"],
      (json{
          {"accounts", 1}, {"templates", 0}, {"batches", 2}, {"backups", 0}, {"vaultTokens", 1}}));
}

TEST(DbInfo, ATableThatCannotBeCountedIsAFailureNotAnEmptyTable) {
  TempDir dir;
  auto s = init_storage(dir.path(), dir.path() / "data", Clock{});
  s->with([](SQLite::Database& db) { db.exec("DROP TABLE templates"); }).value();
  auto info = db_info(*s);
  ASSERT_FALSE(info) << info->dump();
  EXPECT_EQ(info.error(), "no such table: templates");

  http::Reply reply = handle_db_info(*s, http::Request{});
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(json::parse(reply.body), (json{{"ok", false}, {"error", "no such table: templates"}}));
}

}  // namespace
}  // namespace sembrani::db
