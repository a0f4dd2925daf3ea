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

const json kSkpRecord = {{"kind", "skp"}, {"id", "K"}};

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
  std::vector<json> records = {{{"kind", "daily"},
                                {"id", "D1"},
                                {"date", "2026-02-02"},
                                {"start", "08:00"},
                                {"end", "09:00"}},
                               {{"kind", "eviden"},
                                {"id", "E1"},
                                {"skpId", "S1"},
                                {"periode", "P-1"},
                                {"bagian", "individu"}}};
  ASSERT_TRUE(testing::save_batch(storage(), "job_1_a", account_id, "daily_push", "Kirim 2",
                                  "2026-02-02T01:00:00.000000+00:00", records));
  EXPECT_EQ(stored_records(storage(), "job_1_a"),
            R"([{"date":"2026-02-02","end":"09:00","id":"D1","kind":"daily","start":"08:00"},)"
            R"({"bagian":"individu","id":"E1","kind":"eviden","periode":"P-1","skpId":"S1"}])");
  exec(storage(), "UPDATE batches SET undone = 1, undone_at = '2026-02-03T00:00:00.000000+00:00'");

  ASSERT_TRUE(testing::save_batch(storage(), "job_1_a", account_id, "daily_push", "Kirim 1",
                                  "2026-02-04T01:00:00.000000+00:00", {kSkpRecord}));
  auto batch = testing::stored_batch(storage(), "job_1_a");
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

// A job's batch exists from its first created record on, and grows by one record per add; an
// add to a batch an undo has emptied makes it undoable again.
TEST_F(History, ARecorderCreatesTheBatchWithItsFirstRecordAndAppendsTheRest) {
  jobs::BatchRecorder recorder(
      storage(), {"job_2_a", account_id, "daily_push", "2026-02-02T01:00:00.000000+00:00",
                  [](std::size_t n) { return fmt::format("Kirim {}", n); }});
  EXPECT_FALSE(testing::stored_batch(storage(), "job_2_a"));
  const json d1 = {{"kind", "daily"}, {"id", "D1"}, {"date", "2026-02-02"}};
  const json d2 = {{"kind", "daily"}, {"id", "D2"}};
  ASSERT_TRUE(recorder.add(*jobs::read_batch_record(d1)));
  auto one = testing::stored_batch(storage(), "job_2_a");
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, (json{{"id", "job_2_a"},
                        {"accountId", account_id},
                        {"type", "daily_push"},
                        {"label", "Kirim 1"},
                        {"createdAt", "2026-02-02T01:00:00.000000+00:00"},
                        {"count", 1},
                        {"records", json::array({d1})},
                        {"undone", false},
                        {"undoneAt", nullptr}}));

  exec(storage(),
       "UPDATE batches SET records_json = '[]', count = 0, undone = 1, undone_at = 'U' WHERE id = "
       "'job_2_a'");
  ASSERT_TRUE(recorder.add(*jobs::read_batch_record(d2)));
  auto two = testing::stored_batch(storage(), "job_2_a").value();
  EXPECT_EQ(two["records"], json::array({d2}));
  EXPECT_EQ(two["count"], 1);
  EXPECT_EQ(two["label"], "Kirim 2");
  EXPECT_EQ(two["undone"], false);
  EXPECT_EQ(two["undoneAt"], nullptr);
  EXPECT_EQ(two["createdAt"], "2026-02-02T01:00:00.000000+00:00");
  EXPECT_EQ(recorder.created(), 2u);

  // A refused add says why and leaves the row as it was.
  exec(storage(),
       "CREATE TRIGGER refuse BEFORE UPDATE ON batches BEGIN SELECT RAISE(ABORT, 'penuh'); END");
  auto refused = recorder.add(*jobs::read_batch_record(d1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "penuh");
  EXPECT_EQ(testing::stored_batch(storage(), "job_2_a").value()["records"], json::array({d2}));
}

TEST_F(History, SaveReportsADatabaseFailure) {
  auto saved = testing::save_batch(storage(), "job_1_b", "acc_missing", "daily_push", "x",
                                   "2026-02-02T01:00:00.000000+00:00", {});
  EXPECT_FALSE(saved);  // the foreign key to accounts refuses the row
  EXPECT_FALSE(testing::stored_batch(storage(), "job_1_b"));
}

TEST_F(History, LoadReadsUnusableRecordsAsAnEmptyList) {
  exec(storage(), fmt::format("INSERT INTO batches (id, account_id, type, label, created_at, "
                              "count, records_json, undone, undone_at) VALUES ('b1', '{}', "
                              "'clone_triwulan', 'Salin', '2026-01-01', 4, 'not json', 7, 'x')",
                              account_id));
  auto batch = testing::stored_batch(storage(), "b1");
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["records"], json::array());
  EXPECT_EQ((*batch)["count"], 4);
  EXPECT_EQ((*batch)["undone"], true);
  EXPECT_EQ((*batch)["undoneAt"], "x");
  EXPECT_FALSE(testing::stored_batch(storage(), "b2"));
  EXPECT_FALSE(testing::stored_batch(storage(), ""));
}

TEST(BatchRecord, IsItsKindAndMembersStoredFlat) {
  struct Case {
    json in;
    std::optional<std::pair<std::string, json>> out;  // kind, members
  };
  const std::vector<Case> cases = {
      {json{{"kind", "eviden"}, {"id", "E"}, {"skpId", "S"}},
       {{"eviden", {{"id", "E"}, {"skpId", "S"}}}}},
      {json{{"kind", 3}, {"id", 12}}, {{"", {{"id", 12}}}}},
      {json{{"id", "D"}}, {{"", {{"id", "D"}}}}},
      {json::array({"daily", "x"}), std::nullopt},
      {json("daily"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = jobs::read_batch_record(c.in);
    ASSERT_EQ(r.has_value(), c.out.has_value()) << c.in;
    if (!r) continue;
    EXPECT_EQ(r->kind, c.out->first) << c.in;
    EXPECT_EQ(r->members, c.out->second) << c.in;
  }
  // A member that is no text reads as the empty text; the stored form is the kind and members.
  auto r = jobs::read_batch_record({{"kind", "eviden"}, {"id", 12}, {"bagian", "atasan"}});
  EXPECT_EQ(r->text("id"), "");
  EXPECT_EQ(r->text("bagian"), "atasan");
  EXPECT_EQ(r->text("periode"), "");
  EXPECT_EQ(jobs::batch_record("skp", {{"id", "K"}, {"kind", "x"}}).stored(), kSkpRecord);
}

TEST_F(History, ListGivesTheActiveAccountsNewest80WithoutRecords) {
  add_other_account();
  // Inserted out of time order, so only ORDER BY can put them right.
  for (int i = 0; i < 100; ++i) {
    int n = (i * 37) % 100;
    ASSERT_TRUE(testing::save_batch(
        storage(), fmt::format("b{:03}", n), account_id, "daily_push", fmt::format("L{}", n),
        fmt::format("2026-01-01T00:{:02}:{:02}.000000+00:00", n / 60, n % 60),
        std::vector<json>(n % 3, kSkpRecord)));
  }
  ASSERT_TRUE(testing::save_batch(storage(), "other", "acc_other", "daily_push", "x",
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

// A row with a column of the wrong type is a storage failure, never an unknown batch: the list
// shows it with what can be read, and its undo answers 500 naming it without starting a job.
TEST_F(History, ARowThatCannotBeReadIsListedAndItsUndoNamesIt) {
  ASSERT_TRUE(testing::save_batch(storage(), "good", account_id, "skp_builder", "x",
                                  "2026-01-01T00:00:00.000000+00:00", {}));
  struct Case {
    std::string id;
    std::string values;  // of type, label, created_at, count, undone_at
    std::string column;  // the one that cannot be read
    json listed;         // type, label, createdAt, count, undoneAt
  };
  const std::vector<Case> cases = {
      {"bad-count",
       "'skp_builder', 'x', '2026-01-04', 'abc', NULL",
       "count",
       {"skp_builder", "x", "2026-01-04", nullptr, nullptr}},
      {"bad-label",
       "'daily_push', x'00ff', '2026-01-03', 2, NULL",
       "label",
       {"daily_push", nullptr, "2026-01-03", 2, nullptr}},
      {"bad-time",
       "'daily_push', 'y', '2026-01-02', 1, x'01'",
       "undone_at",
       {"daily_push", "y", "2026-01-02", 1, nullptr}},
  };
  for (const auto& c : cases)
    exec(storage(), fmt::format("INSERT INTO batches (id, account_id, type, label, created_at, "
                                "count, undone_at) VALUES ('{}', '{}', {})",
                                c.id, account_id, c.values));

  json rows = list()["batches"];
  ASSERT_EQ(rows.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(rows[i], (json{{"id", c.id},
                             {"type", c.listed[0]},
                             {"label", c.listed[1]},
                             {"createdAt", c.listed[2]},
                             {"count", c.listed[3]},
                             {"recordCount", c.listed[3]},
                             {"undone", false},
                             {"undoneAt", c.listed[4]}}))
        << c.id;

    auto reply = kit.send_json("POST", "/api/batches/undo", {{"id", c.id}});
    EXPECT_EQ(reply.status, 500) << c.id;
    EXPECT_EQ(reply_json(reply),
              (json{{"ok", false},
                    {"error", fmt::format(jobs::kBatchUnreadable, c.id,
                                          fmt::format(jobs::kBatchColumnUnreadable, c.column))}}))
        << c.id;
  }
  EXPECT_EQ(rows.back()["id"], "good");
  EXPECT_EQ(job_count(), 0u);
}

TEST_F(History, UndoRefusesWithoutStartingAJob) {
  add_other_account();
  ASSERT_TRUE(testing::save_batch(storage(), "theirs", "acc_other", "daily_push", "x",
                                  "2026-01-01T00:00:00.000000+00:00", {kSkpRecord}));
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
  EXPECT_EQ(testing::stored_batch(storage(), "theirs").value()["undone"], false);
}

TEST_F(History, UndoOfABatchWithUnreadableRecordsEndsDoneAtOnceAndMarksItUndone) {
  ASSERT_TRUE(testing::save_batch(storage(), "b1", account_id, "daily_push", "x",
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
  auto batch = testing::stored_batch(storage(), "b1");
  EXPECT_EQ((*batch)["undone"], true);
  EXPECT_EQ((*batch)["undoneAt"], job["finishedAt"]);
  // Nothing readable was left to delete: the list no longer counts the unreadable records.
  EXPECT_EQ((*batch)["count"], 0);
  EXPECT_EQ(stored_records(storage(), "b1"), "[]");
}

}  // namespace
}  // namespace sembrani
