// The send history without e-Kinerja: storing, reading and listing batches, and the undo route's
// refusals. The undo job against the fake service is in undo_test.cpp.
#include "jobs/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "db/accounts.h"
#include "jobs/jobs.h"
#include "support/handler_kit.h"
#include "support/helpers.h"

namespace sembrani {
namespace {

using testing::reply_json;
using testing::TestRequest;
using testing::TestState;
using testing::wait_for_job_threads;

void exec(const db::Storage& storage, const std::string& sql) {
  auto done = storage.with([&](SQLite::Database& db) { db.exec(sql); });
  ASSERT_TRUE(done) << done.error();
}

std::string stored_records(const db::Storage& storage, const std::string& id) {
  return storage
      .with([&](SQLite::Database& db) {
        SQLite::Statement q(db, "SELECT records_json FROM batches WHERE id = ?1");
        q.bind(1, id);
        return q.executeStep() ? q.getColumn(0).getString() : std::string("<none>");
      })
      .value_or("<error>");
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    auto account = db::resolve_active_account(kit.state().storage);
    ASSERT_TRUE(account) << account.error().message;
    account_id = account->id;
  }
  void TearDown() override { wait_for_job_threads(); }

  const db::Storage& storage() { return kit.state().storage; }
  void add_other_account() {
    exec(storage(),
         "INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) VALUES "
         "('acc_other', 'Lain', 'lain', 9555, '2026-01-01T00:00:00.000000+00:00')");
  }
  std::size_t job_count() {
    return kit.state().jobs.with([](jobs::JobRegistry& r) { return r.jobs.size(); });
  }
  json list() {
    auto reply = kit.get("/api/batches");
    EXPECT_EQ(reply.status, 200);
    return reply_json(reply).value_or(json());
  }

  TestState kit;
  std::string account_id;
};

TEST_F(History, SaveStoresCompactRecordsAndASecondSaveReplacesAndClearsUndone) {
  std::vector<json> records = {jobs::daily_batch_record("D1", "2026-02-02", "08:00", "09:00"),
                               jobs::eviden_batch_record("E1", "S1", "P-1", "individu")};
  ASSERT_TRUE(jobs::save_batch(storage(), "job_1_a", account_id, "daily_push", "Kirim 2",
                               "2026-02-02T01:00:00.000000+00:00", records));
  EXPECT_EQ(stored_records(storage(), "job_1_a"),
            R"([{"date":"2026-02-02","end":"09:00","id":"D1","kind":"daily","start":"08:00"},)"
            R"({"bagian":"individu","id":"E1","kind":"eviden","periode":"P-1","skpId":"S1"}])");
  exec(storage(), "UPDATE batches SET undone = 1, undone_at = '2026-02-03T00:00:00.000000+00:00'");

  ASSERT_TRUE(jobs::save_batch(storage(), "job_1_a", account_id, "daily_push", "Kirim 1",
                               "2026-02-04T01:00:00.000000+00:00", {jobs::skp_batch_record("K")}));
  auto batch = jobs::load_batch(storage(), "job_1_a");
  ASSERT_TRUE(batch);
  EXPECT_EQ(*batch, (json{{"id", "job_1_a"},
                          {"accountId", account_id},
                          {"type", "daily_push"},
                          {"label", "Kirim 1"},
                          {"createdAt", "2026-02-04T01:00:00.000000+00:00"},
                          {"count", 1},
                          {"records", json::array({{{"kind", "skp"}, {"id", "K"}}})},
                          {"undone", false},
                          {"undoneAt", nullptr}}));
}

TEST_F(History, SaveReportsADatabaseFailure) {
  auto saved = jobs::save_batch(storage(), "job_1_b", "acc_missing", "daily_push", "x",
                                "2026-02-02T01:00:00.000000+00:00", {});
  EXPECT_FALSE(saved);  // the foreign key to accounts refuses the row
  EXPECT_FALSE(jobs::load_batch(storage(), "job_1_b"));
}

TEST_F(History, LoadReadsUnusableRecordsAsAnEmptyList) {
  exec(storage(), fmt::format("INSERT INTO batches (id, account_id, type, label, created_at, "
                              "count, records_json, undone, undone_at) VALUES ('b1', '{}', "
                              "'clone_triwulan', 'Salin', '2026-01-01', 4, 'not json', 7, 'x')",
                              account_id));
  auto batch = jobs::load_batch(storage(), "b1");
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["records"], json::array());
  EXPECT_EQ((*batch)["count"], 4);
  EXPECT_EQ((*batch)["undone"], true);
  EXPECT_EQ((*batch)["undoneAt"], "x");
  EXPECT_FALSE(jobs::load_batch(storage(), "b2"));
  EXPECT_FALSE(jobs::load_batch(storage(), ""));
}

TEST(BatchRecord, ReadsMembersLenientlyWithIndividuAsDefaultBagian) {
  struct Case {
    json in;
    std::optional<std::vector<std::string>> out;  // kind, id, skpId, periode, bagian
  };
  const std::vector<Case> cases = {
      {json{{"kind", "eviden"}, {"id", "E"}, {"skpId", "S"}, {"periode", "P"}},
       {{"eviden", "E", "S", "P", "individu"}}},
      {json{{"kind", "eviden"}, {"id", "E"}, {"bagian", "atasan"}},
       {{"eviden", "E", "", "", "atasan"}}},
      {json{{"kind", 3}, {"id", 12}, {"skpId", nullptr}, {"bagian", false}},
       {{"", "", "", "", "individu"}}},
      {json::array({"daily", "x"}), std::nullopt},
      {json("daily"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = jobs::read_batch_record(c.in);
    ASSERT_EQ(r.has_value(), c.out.has_value()) << c.in;
    if (!r) continue;
    EXPECT_EQ((std::vector<std::string>{r->kind, r->id, r->skp_id, r->periode, r->bagian}), *c.out)
        << c.in;
  }
}

TEST_F(History, ListGivesTheActiveAccountsNewest80WithoutRecords) {
  add_other_account();
  // Inserted out of time order, so only ORDER BY can put them right.
  for (int i = 0; i < 100; ++i) {
    int n = (i * 37) % 100;
    ASSERT_TRUE(jobs::save_batch(
        storage(), fmt::format("b{:03}", n), account_id, "daily_push", fmt::format("L{}", n),
        fmt::format("2026-01-01T00:{:02}:{:02}.000000+00:00", n / 60, n % 60),
        std::vector<json>(n % 3, jobs::skp_batch_record("K"))));
  }
  ASSERT_TRUE(jobs::save_batch(storage(), "other", "acc_other", "daily_push", "x",
                               "2027-01-01T00:00:00.000000+00:00", {}));
  exec(storage(), "UPDATE batches SET undone = 1, undone_at = 'U' WHERE id = 'b099'");
  exec(storage(), "UPDATE batches SET records_json = 'not json' WHERE id = 'b098'");
  exec(storage(), "UPDATE batches SET records_json = '{\"a\":1}' WHERE id = 'b097'");

  json body = list();
  EXPECT_EQ(body["ok"], true);
  const json& list = body["batches"];
  ASSERT_EQ(list.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(list[i]["id"], fmt::format("b{:03}", 99 - i));
  EXPECT_EQ(list[0], (json{{"id", "b099"},
                           {"type", "daily_push"},
                           {"label", "L99"},
                           {"createdAt", "2026-01-01T00:01:39.000000+00:00"},
                           {"count", 0},
                           {"recordCount", 0},
                           {"undone", true},
                           {"undoneAt", "U"}}));
  // The count comes from the stored column, not from the records (unreadable for b098, b097).
  for (int i : {1, 2, 4}) {
    EXPECT_EQ(list[i]["count"], (99 - i) % 3) << i;
    EXPECT_EQ(list[i]["recordCount"], (99 - i) % 3) << i;
  }
}

TEST_F(History, ListLeavesOutARowItCannotRead) {
  ASSERT_TRUE(jobs::save_batch(storage(), "good", account_id, "skp_builder", "x",
                               "2026-01-01T00:00:00.000000+00:00", {}));
  exec(storage(),
       fmt::format("INSERT INTO batches (id, account_id, type, label, created_at, count) VALUES "
                   "('bad', '{}', 'skp_builder', 'x', '2026-01-02T00:00:00.000000+00:00', 'abc')",
                   account_id));
  json rows = list()["batches"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], "good");
}

TEST_F(History, UndoRefusesWithoutStartingAJob) {
  add_other_account();
  ASSERT_TRUE(jobs::save_batch(storage(), "theirs", "acc_other", "daily_push", "x",
                               "2026-01-01T00:00:00.000000+00:00", {jobs::skp_batch_record("K")}));
  struct Case {
    std::optional<std::string> body;  // none: no body and no Content-Type
    int status;
    std::optional<std::string> error;  // none: the reader's plain-text refusal
  };
  const std::vector<Case> cases = {
      {std::nullopt, 415, std::nullopt},
      {"{\"id\": ", 400, std::nullopt},
      {"{}", 404, jobs::kBatchNotFound},
      {R"({"id": ""})", 404, jobs::kBatchNotFound},
      {R"({"id": 5})", 404, jobs::kBatchNotFound},
      {R"(["theirs"])", 404, jobs::kBatchNotFound},
      {R"({"id": "nope"})", 404, jobs::kBatchNotFound},
      {R"({"id": "theirs"})", 403, jobs::kBatchOfOtherAccount},
  };
  for (const auto& c : cases) {
    TestRequest req{"POST", "/api/batches/undo", {}, c.body};
    if (c.body) req.headers = {{"Content-Type", "application/json"}};
    auto reply = kit.call(req);
    EXPECT_EQ(reply.status, c.status) << c.body.value_or("<none>");
    if (c.error) {
      EXPECT_EQ(reply_json(reply), (json{{"ok", false}, {"error", *c.error}})) << *c.body;
    }
  }
  EXPECT_EQ(job_count(), 0u);
  EXPECT_EQ(jobs::load_batch(storage(), "theirs").value()["undone"], false);
}

TEST_F(History, UndoOfABatchWithUnreadableRecordsEndsDoneAtOnceAndMarksItUndone) {
  ASSERT_TRUE(jobs::save_batch(storage(), "b1", account_id, "daily_push", "x",
                               "2026-01-01T00:00:00.000000+00:00", {}));
  exec(storage(), "UPDATE batches SET records_json = 'not json', count = 2 WHERE id = 'b1'");
  auto reply = kit.send_json("POST", "/api/batches/undo", {{"id", "b1"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  json body = reply_json(reply).value_or(json());
  std::string job_id = body["jobId"];
  EXPECT_EQ(body, (json{{"ok", true}, {"jobId", job_id}}));
  wait_for_job_threads();

  json job = reply_json(kit.get("/api/jobs/status?id=" + job_id)).value_or(json())["job"];
  EXPECT_EQ(job["type"], "undo_batch");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 0);
  EXPECT_EQ(job["done"], 0);
  EXPECT_EQ(job["logs"], json::array());
  auto batch = jobs::load_batch(storage(), "b1");
  EXPECT_EQ((*batch)["undone"], true);
  EXPECT_EQ((*batch)["undoneAt"], job["finishedAt"]);
  // Nothing readable was left to delete: the list no longer counts the unreadable records.
  EXPECT_EQ((*batch)["count"], 0);
  EXPECT_EQ(stored_records(storage(), "b1"), "[]");
}

}  // namespace
}  // namespace sembrani
