// SKP snapshots: file names, the list and the download, always of the active account only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "db/accounts.h"
#include "db/backups.h"
#include "db/daily_copy.h"
#include "skp/backups.h"
#include "skp/file_names.h"
#include "support/ekinerja_app.h"
#include "support/helpers.h"
#include "support/test_app.h"

namespace sembrani::skp {
namespace {

using testing::TestApp;

json body_of(const HttpResponse& r) {
  return json::parse(r.body);
}

TEST(SanitizeFileName, OnlyLettersDigitsHyphenDotUnderscoreSurvive) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c :
       {Case{"skp_abc.json", "skp_abc.json"}, Case{"a b/c\"d", "a_b_c_d"}, Case{"é", "_"},
        Case{"日本", "__"}, Case{"", "backup.json"}, Case{"..\\x", ".._x"},
        Case{std::string("a\xff"
                         "b",
                         3),
             "a_b"}})
    EXPECT_EQ(sanitize_file_name(c.in, "backup.json"), c.out) << c.in;
}

TEST(SnapshotFileName, FirstEightCharactersOfTheIdNeverCutThroughOne) {
  struct Case {
    std::string skp_id, name;
  };
  for (const auto& c : {
           Case{"abc", "skp_abc_20261231_090445.json"},
           Case{"0123456789abcdef", "skp_01234567_20261231_090445.json"},
           Case{"éééééééééé", "skp__________20261231_090445.json"},
           Case{"\"a\"; x=yz", "skp__a___x_y_20261231_090445.json"},
           Case{"a/../../b", "skp_a_.._..__20261231_090445.json"},
       })
    EXPECT_EQ(snapshot_file_name(c.skp_id, "20261231_090445"), c.name) << c.skp_id;
}

class BackupRoutes : public ::testing::Test {
 protected:
  void add_row(const std::string& id, const std::string& account, const std::string& created,
               const std::string& snapshot = R"({"skpId":"s"})",
               const std::string& filename = "skp_s.json") {
    ASSERT_TRUE(
        db::insert_backup(app_.state().storage, {id, account, "s", filename, created, snapshot}));
  }
  TestApp app_;
};

TEST_F(BackupRoutes, TheListHoldsTheNewestFiftyAndOlderRowsStayDownloadable) {
  for (int i = 0; i < 55; ++i) {
    char created[40];
    std::snprintf(created, sizeof created, "2026-01-01T00:00:%02d.000000+00:00", i);
    add_row("bk_" + std::to_string(i), "acc_default", created);
  }
  auto list = body_of(app_.get("/api/backups"))["backups"];
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list[0]["id"], "bk_54");
  EXPECT_EQ(list[49]["id"], "bk_5");
  EXPECT_EQ(list[0]["skpId"], "s");
  EXPECT_EQ(list[0]["sizeBytes"], 13);
  EXPECT_EQ(app_.get("/api/backups/download?id=bk_0").status, 200);
}

TEST_F(BackupRoutes, DownloadIsIndentedWithASafeNameAndAnotherAccountsSnapshotIsMissing) {
  add_row("bk_mine", "acc_default", "2026-01-01", R"({"b":1,"a":[1]})", "skp_\"x\".json");
  auto r = app_.get("/api/backups/download?id=bk_mine");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\n  \"a\": [\n    1\n  ],\n  \"b\": 1\n}");
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.header("content-disposition"), "attachment; filename=\"skp__x_.json\"");

  auto other = db::create_account(app_.state().storage, {.label = "Lain"}, app_.state().clock);
  add_row("bk_theirs", other->id, "2026-01-02");
  add_row("bk_broken", "acc_default", "2026-01-03", "not json");
  struct Case {
    const char* path;
    int status;
    const char* error;
  };
  // Missing is 404; a snapshot that is there but damaged says so instead of reading as missing.
  for (auto [path, status, error] :
       {Case{"/api/backups/download?id=bk_theirs", 404, "Cadangan tidak ditemukan."},
        Case{"/api/backups/download?id=", 404, "Cadangan tidak ditemukan."},
        Case{"/api/backups/download", 404, "Cadangan tidak ditemukan."},
        Case{"/api/backups/download?id=bk_broken", 500,
             "Cadangan ini tersimpan rusak dan tidak dapat dibaca."}}) {
    auto miss = app_.get(path);
    EXPECT_EQ(miss.status, status) << path;
    EXPECT_EQ(body_of(miss)["error"], error) << path;
  }
  EXPECT_EQ(body_of(app_.get("/api/backups"))["backups"].size(), 2u);

  // After switching, the first account's snapshots are neither listed nor downloadable.
  app_.post_json("/api/accounts/switch", {{"accountId", other->id}});
  auto list = body_of(app_.get("/api/backups"))["backups"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "bk_theirs");
  EXPECT_EQ(app_.get("/api/backups/download?id=bk_mine").status, 404);
}

TEST_F(BackupRoutes, ASnapshotNeedsAnSkpAndAnswersTheSummarysFailure) {
  EXPECT_EQ(body_of(app_.post_json("/api/backup/snapshot", {{"skpId", "  "}}))["error"],
            "Pilih SKP dulu.");
  EXPECT_EQ(app_.post_json("/api/backup/snapshot", {{"skpId", 5}}).status, 400);
  auto r = app_.post_json("/api/backup/snapshot", {{"skpId", "skp-1"}});
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(body_of(r)["ok"], false);
  EXPECT_TRUE(body_of(app_.get("/api/backups"))["backups"].empty());
}

// A snapshot is a row of the database: after one, and after the day's copy taken while the
// program runs, the data folder is still the owner's alone, whatever the user's default mode.
TEST(BackupFiles, ASnapshotAndACopyWhileRunningLeaveTheDataFolderTheOwnersAlone) {
  const mode_t umask_before = ::umask(022);
  testing::EkinerjaApp e;
  auto made = e.call("POST", "/api/backup/snapshot", json{{"skpId", "skp-2026"}});
  ASSERT_EQ(made.status, 200) << made.text;
  const db::Storage& storage = e.app.state().storage;
  ASSERT_TRUE(db::make_daily_db_copy(storage, Clock{}));
  const auto copy =
      storage.data_dir / "db-backups" / ("sembrani_" + utc_date(Clock{}.wall()) + ".db");
  for (const auto& file :
       {storage.db_path, std::filesystem::path(storage.db_path.string() + "-wal"), copy})
    EXPECT_EQ(testing::file_mode(file), 0600u) << file;
  EXPECT_EQ(testing::open_to_others(storage.data_dir), std::vector<std::string>{});
  ::umask(umask_before);
}

}  // namespace
}  // namespace sembrani::skp
