// The undo job against the fake e-Kinerja service, its route called through the handler kit. No
// browser: the account's DevTools port has nothing listening, so the runner sends each request
// directly with the cached token to the fake's origin. The sleeper does not sleep; it records
// the pauses and can act at one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "fakes/ekinerja_fake.h"
#include "jobs/history.h"
#include "jobs/jobs.h"
#include "support/handler_kit.h"
#include "support/helpers.h"

namespace sembrani {
namespace {

using fakes::Answer;
using fakes::FakeEkinerja;
using testing::reply_json;
using testing::TestState;

constexpr const char* kToken = "token-undo";

BuiltinSettings settings_for(const FakeEkinerja& fake) {
  auto s = testing::test_settings();
  s.ekinerja_origin = fake.origin();
  return s;
}

struct Pauses {
  std::mutex mu;
  std::vector<std::chrono::milliseconds> seen;
  std::function<void(std::size_t)> at_pause;  // called with the pause's number, from 1
};

class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    auto account = db::resolve_active_account(kit.state().storage);
    ASSERT_TRUE(account) << account.error().message;
    account_id = account->id;
    fake.accept_token(kToken);
    cdp::token_cache_put(kit.state().cdp.tokens, account->cdp_port, kToken, std::nullopt,
                         std::nullopt);
  }
  void TearDown() override { testing::wait_for_job_threads(); }

  static Sleeper recording(std::shared_ptr<Pauses> p) {
    return [p](std::chrono::milliseconds d) {
      std::function<void(std::size_t)> act;
      std::size_t n;
      {
        std::lock_guard lock(p->mu);
        p->seen.push_back(d);
        n = p->seen.size();
        act = p->at_pause;
      }
      if (act) act(n);
    };
  }

  void save(const std::string& id, const json& records) {
    ASSERT_TRUE(records.is_array());
    std::vector<json> list(records.begin(), records.end());
    ASSERT_TRUE(testing::save_batch(kit.state().storage, id, account_id, "clone_triwulan", "Salin",
                                    "2026-03-01T00:00:00.000000+00:00", list));
  }

  // Asks for an undo of the batch and gives the job id answered.
  std::string start_undo(const std::string& batch_id) {
    auto reply = kit.send_json("POST", "/api/batches/undo", {{"id", batch_id}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply_json(reply).value_or(json()).value("jobId", "");
  }
  // Starts the undo and gives the job's status once it has ended.
  json undo(const std::string& batch_id) {
    std::string job_id = start_undo(batch_id);
    testing::wait_for_job_threads();
    return reply_json(kit.get("/api/jobs/status?id=" + job_id)).value_or(json())["job"];
  }

  json batch(const std::string& id) {
    return testing::stored_batch(kit.state().storage, id).value();
  }
  // The batch's row in the history list.
  json listed(const std::string& id) {
    json body = reply_json(kit.get("/api/batches")).value_or(json());
    for (const auto& row : body["batches"])
      if (row["id"] == id) return row;
    return nullptr;
  }
  std::size_t job_count() {
    return kit.state().jobs.with([](jobs::JobRegistry& r) { return r.jobs.size(); });
  }

  static std::vector<std::string> messages(const json& job) {
    std::vector<std::string> out;
    for (const auto& line : job["logs"])
      out.push_back(line["level"].get<std::string>() + " " + line["message"].get<std::string>());
    return out;
  }

  FakeEkinerja fake;
  std::shared_ptr<Pauses> pauses = std::make_shared<Pauses>();
  TestState kit{settings_for(fake), Clock{}, recording(pauses)};
  std::string account_id;
};

TEST_F(Undo, DeletesEachKindWithItsPathAndBodyAndMarksTheBatchUndone) {
  const Answer ok = Answer::envelope(nullptr);
  for (const char* path :
       {"api/skp/S 1", "api/daily_activity/D/1", "api/skp/SKP/penilaian/2026-1/eviden/E1/individu",
        "api/skp/SKP/penilaian/2026-1/eviden/E2/atasan",
        "api/skp/SKP/penilaian/2026-1/rencana_aksi/R1"})
    fake.script("DELETE", path, {ok});
  save("b1", json::array({
                 {{"kind", "skp"}, {"id", "S 1"}},
                 {{"kind", "daily"}, {"id", "D/1"}, {"date", "2026-03-02"}},
                 {{"kind", "eviden"}, {"id", "E1"}, {"skpId", "SKP"}, {"periode", "2026-1"}},
                 {{"kind", "eviden"},
                  {"id", "E2"},
                  {"skpId", "SKP"},
                  {"periode", "2026-1"},
                  {"bagian", "atasan"}},
                 {{"kind", "renaksi"}, {"id", "R1"}, {"skpId", "SKP"}, {"periode", "2026-1"}},
                 {{"kind", "lainnya"}, {"id", "X"}},
                 7,
             }));

  json job = undo("b1");

  struct Sent {
    std::string target;
    std::optional<std::string> body;  // none: no body and no Content-Type
  };
  const std::vector<Sent> expected = {
      {"/api/skp/S%201", std::nullopt},
      {"/api/daily_activity/D%2F1", "{}"},
      {"/api/skp/SKP/penilaian/2026-1/eviden/E1/individu", std::nullopt},
      {"/api/skp/SKP/penilaian/2026-1/eviden/E2/atasan", std::nullopt},
      {"/api/skp/SKP/penilaian/2026-1/rencana_aksi/R1", std::nullopt},
  };
  auto sent = fake.api_requests();
  ASSERT_EQ(sent.size(), expected.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].method, "DELETE") << i;
    EXPECT_EQ(sent[i].target, expected[i].target) << i;
    EXPECT_EQ(sent[i].header("Authorization"), std::string("Bearer ") + kToken) << i;
    if (expected[i].body) {
      EXPECT_EQ(parse_json(sent[i].body), parse_json(*expected[i].body)) << i;
      EXPECT_EQ(sent[i].header("Content-Type"), "application/json") << i;
    } else {
      EXPECT_EQ(sent[i].body, "") << i;
      EXPECT_FALSE(sent[i].header("Content-Type")) << i;
    }
  }

  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 7);
  EXPECT_EQ(job["done"], 7);
  EXPECT_EQ(job["okCount"], 7);
  EXPECT_EQ(job["failCount"], 0);
  EXPECT_EQ(messages(job),
            (std::vector<std::string>{"ok Dibatalkan (skp)", "ok Dibatalkan (daily)",
                                      "ok Dibatalkan (eviden)", "ok Dibatalkan (eviden)",
                                      "ok Dibatalkan (renaksi)", "ok Dibatalkan (lainnya)",
                                      "ok Dibatalkan ()"}));
  // One pause after every record, the last included, each within the undo's range.
  std::lock_guard lock(pauses->mu);
  ASSERT_EQ(pauses->seen.size(), 7u);
  for (auto d : pauses->seen) {
    EXPECT_GE(d.count(), 180);
    EXPECT_LE(d.count(), 380);
  }
  json b = batch("b1");
  EXPECT_EQ(b["undone"], true);
  EXPECT_EQ(b["undoneAt"], job["finishedAt"]);
  EXPECT_EQ(b["records"], json::array());
  EXPECT_EQ(listed("b1")["recordCount"], 0);
}

TEST_F(Undo, CancelledAfterTheFirstRecordKeepsTheBatchForAnotherUndo) {
  for (const char* path :
       {"api/daily_activity/D1", "api/daily_activity/D2", "api/daily_activity/D3"})
    fake.script("DELETE", path, {Answer::envelope(nullptr)});
  save("b1", json::array({{{"kind", "daily"}, {"id", "D1"}},
                          {{"kind", "daily"}, {"id", "D2"}},
                          {{"kind", "daily"}, {"id", "D3"}}}));
  pauses->at_pause = [this](std::size_t n) {
    if (n == 1) kit.call({"POST", "/api/jobs/cancel", {}, {}});  // the current job: this undo
  };

  json job = undo("b1");
  EXPECT_EQ(job["status"], "cancelled");
  EXPECT_EQ(job["done"], 1);
  EXPECT_EQ(job["okCount"], 1);
  EXPECT_EQ(
      messages(job),
      (std::vector<std::string>{
          "ok Dibatalkan (daily)", "warn Pembatalan diminta oleh pengguna...",
          "warn 2 data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi."}));
  ASSERT_EQ(fake.api_requests().size(), 1u);
  EXPECT_EQ(fake.api_requests()[0].target, "/api/daily_activity/D1");
  EXPECT_EQ(batch("b1")["undone"], false);
  EXPECT_EQ(batch("b1")["undoneAt"], nullptr);
  EXPECT_EQ(listed("b1")["recordCount"], 2);

  // The history still offers it; a second undo sends only the two records not yet reached.
  pauses->at_pause = nullptr;
  fake.clear_requests();
  json again = undo("b1");
  EXPECT_EQ(again["status"], "done");
  EXPECT_EQ(again["total"], 2);
  EXPECT_EQ(again["okCount"], 2);
  auto sent = fake.api_requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, "/api/daily_activity/D2");
  EXPECT_EQ(sent[1].target, "/api/daily_activity/D3");
  EXPECT_EQ(batch("b1")["undone"], true);
  EXPECT_EQ(batch("b1")["undoneAt"], again["finishedAt"]);
}

TEST_F(Undo, APartialUndoKeepsOnlyWhatIsLeftSoTheNextOneCanFinish) {
  for (const char* path :
       {"api/daily_activity/D1", "api/daily_activity/D2", "api/daily_activity/D3"})
    fake.add_record(path);
  // D2 is refused once (locked), then deleted.
  fake.script("DELETE", "api/daily_activity/D2",
              {Answer::json(500, {{"success", false}, {"message", "Data terkunci"}}),
               Answer::envelope(nullptr)});
  save("b1", json::array({{{"kind", "daily"}, {"id", "D1"}, {"date", "2026-03-02"}},
                          {{"kind", "daily"}, {"id", "D2"}, {"date", "2026-03-03"}},
                          {{"kind", "daily"}, {"id", "D3"}, {"date", "2026-03-04"}}}));

  json first = undo("b1");
  EXPECT_EQ(first["okCount"], 2);
  EXPECT_EQ(first["failCount"], 1);
  json left = batch("b1");
  EXPECT_EQ(left["undone"], false);
  EXPECT_EQ(left["count"], 1);
  EXPECT_EQ(left["records"],
            json::array({{{"kind", "daily"}, {"id", "D2"}, {"date", "2026-03-03"}}}));
  EXPECT_EQ(listed("b1")["recordCount"], 1);

  // Had the deleted records stayed in the batch, the service would refuse them as not found and
  // the batch could never be marked undone.
  fake.clear_requests();
  json second = undo("b1");
  EXPECT_EQ(second["status"], "done");
  EXPECT_EQ(second["total"], 1);
  EXPECT_EQ(messages(second), (std::vector<std::string>{"ok Dibatalkan (daily)"}));
  ASSERT_EQ(fake.api_requests().size(), 1u);
  EXPECT_EQ(fake.api_requests()[0].target, "/api/daily_activity/D2");
  EXPECT_TRUE(fake.records().empty());
  json done = batch("b1");
  EXPECT_EQ(done["undone"], true);
  EXPECT_EQ(done["undoneAt"], second["finishedAt"]);
  EXPECT_EQ(listed("b1")["recordCount"], 0);
  EXPECT_EQ(listed("b1")["undone"], true);
}

TEST_F(Undo, AFailedWriteBackIsAnErrLineNotASilentDone) {
  fake.add_record("api/daily_activity/D1");
  save("b1", json::array({{{"kind", "daily"}, {"id", "D1"}}}));
  auto blocked = kit.state().storage.with([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER no_update BEFORE UPDATE ON batches BEGIN "
        "SELECT RAISE(ABORT, 'disk penuh'); END");
  });
  ASSERT_TRUE(blocked) << blocked.error();

  json job = undo("b1");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(messages(job),
            (std::vector<std::string>{"ok Dibatalkan (daily)",
                                      "err Riwayat kiriman gagal diperbarui: disk penuh"}));
  EXPECT_EQ(batch("b1")["undone"], false);
}

TEST_F(Undo, ASecondRequestWhileOneRunsGetsTheRunningJob) {
  for (const char* id : {"D1", "D2"}) fake.add_record(std::string("api/daily_activity/") + id);
  save("b1", json::array({{{"kind", "daily"}, {"id", "D1"}}, {{"kind", "daily"}, {"id", "D2"}}}));
  std::vector<std::string> answered;  // written on the job's thread, read after it ended
  pauses->at_pause = [this, &answered](std::size_t n) {
    if (n == 1) answered.push_back(start_undo("b1"));
  };

  std::string first = start_undo("b1");
  testing::wait_for_job_threads();
  EXPECT_EQ(answered, std::vector<std::string>{first});
  EXPECT_EQ(job_count(), 1u);
  EXPECT_EQ(fake.api_requests().size(), 2u);  // each record once
  EXPECT_TRUE(fake.records().empty());
  EXPECT_EQ(batch("b1")["undone"], true);

  // Once it has ended, another undo is a job of its own (with nothing left to send).
  pauses->at_pause = nullptr;
  std::string later = start_undo("b1");
  EXPECT_NE(later, first);
  testing::wait_for_job_threads();
  EXPECT_EQ(fake.api_requests().size(), 2u);
}

// The undo reaches e-Kinerja only through the call a kind registered: a registry of the test's
// own, with one kind that needs two members.
TEST_F(Undo, DeletesThroughTheRegisteredCallOfEachKind) {
  std::vector<std::string> called;
  jobs::UndoRegistry kinds;
  kinds.add("uji", {{"id", "rhk"},
                    [&called](cdp::CdpContext&, const jobs::BatchRecord& r,
                              std::int64_t port) -> cdp::KinerjaResult<json> {
                      called.push_back(r.text("id") + "@" + std::to_string(port));
                      if (r.text("id") == "X")
                        return cdp::kinerja_fail(cdp::FailureKind::Refused, "Ditolak", 422);
                      return json(nullptr);
                    }});
  const json records = json::array({{{"kind", "uji"}, {"id", "A"}, {"rhk", "1"}},
                                    {{"kind", "uji"}, {"id", "X"}, {"rhk", "1"}},
                                    {{"kind", "uji"}, {"id", "B"}},
                                    {{"kind", "daily"}, {"id", "D"}}});
  save("b1", records);
  app::AppState& app = kit.state();
  std::string job_id = app.jobs.with(
      [&](jobs::JobRegistry& r) { return jobs::create_job(r, "undo_batch", 4, app.clock); });

  jobs::run_undo_job(app.job_env(), app.storage, app.cdp, kinds, job_id, "b1", records, 9333);

  EXPECT_EQ(called, (std::vector<std::string>{"A@9333", "X@9333"}));
  EXPECT_TRUE(fake.api_requests().empty());  // "daily" is not in this registry
  json job = reply_json(kit.get("/api/jobs/status?id=" + job_id)).value_or(json())["job"];
  EXPECT_EQ(
      messages(job),
      (std::vector<std::string>{
          "ok Dibatalkan (uji)", "err Gagal batal: Ditolak",
          "err Gagal batal: data rekaman tidak lengkap (rhk kosong).", "ok Dibatalkan (daily)",
          "warn 2 data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi."}));
  EXPECT_EQ(batch("b1")["records"], json::array({records[1], records[2]}));
}

TEST_F(Undo, EveryDeletionFailingIsLoggedAndTheBatchStaysUndoable) {
  const Answer refused = Answer::json(500, {{"success", false}, {"message", "Data terkunci"}});
  fake.script("DELETE", "api/skp/S1", {refused});
  fake.script("DELETE", "api/skp/S1/penilaian/P-1/rencana_aksi/R1", {refused});
  fake.script("DELETE", "api/skp/S1/penilaian/P-1/rencana_aksi/R2", {refused});
  save("b1", json::array({{{"kind", "renaksi"}, {"id", "R1"}, {"skpId", "S1"}, {"periode", "P-1"}},
                          {{"kind", "renaksi"}, {"id", "R2"}, {"skpId", "S1"}, {"periode", "P-1"}},
                          {{"kind", "skp"}, {"id", "S1"}}}));

  json job = undo("b1");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["done"], 3);
  EXPECT_EQ(job["okCount"], 0);
  EXPECT_EQ(job["failCount"], 3);
  EXPECT_EQ(
      messages(job),
      (std::vector<std::string>{
          "err Gagal batal: Data terkunci", "err Gagal batal: Data terkunci",
          "err Gagal batal: Data terkunci",
          "warn 3 data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi."}));
  EXPECT_EQ(fake.api_requests().size(), 3u);
  EXPECT_EQ(batch("b1")["undone"], false);
  EXPECT_EQ(batch("b1")["undoneAt"], nullptr);
  EXPECT_EQ(batch("b1")["count"], 3);
  EXPECT_EQ(batch("b1")["records"].size(), 3u);
}

TEST_F(Undo, ARecordWithAnEmptyPathPartIsNeverSent) {
  fake.script("DELETE", "api/daily_activity/D9", {Answer::envelope(nullptr)});
  save("b1", json::array({
                 {{"kind", "daily"}, {"id", ""}},
                 {{"kind", "skp"}},
                 {{"kind", "renaksi"}, {"id", "R"}, {"skpId", ""}, {"periode", "P"}},
                 {{"kind", "eviden"}, {"id", "E"}, {"skpId", "S"}},
                 {{"kind", "eviden"}, {"id", 12}, {"skpId", "S"}, {"periode", "P"}},
                 {{"kind", "daily"}, {"id", "D9"}},
             }));

  json job = undo("b1");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["failCount"], 5);
  EXPECT_EQ(job["okCount"], 1);
  EXPECT_EQ(
      messages(job),
      (std::vector<std::string>{
          "err Gagal batal: data rekaman tidak lengkap (id kosong).",
          "err Gagal batal: data rekaman tidak lengkap (id kosong).",
          "err Gagal batal: data rekaman tidak lengkap (skpId kosong).",
          "err Gagal batal: data rekaman tidak lengkap (periode kosong).",
          "err Gagal batal: data rekaman tidak lengkap (id kosong).", "ok Dibatalkan (daily)",
          "warn 5 data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi."}));
  auto sent = fake.api_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/daily_activity/D9");
  EXPECT_EQ(batch("b1")["undone"], false);
}

// A record already gone from e-Kinerja is what an undo wants: the service's "not found" counts
// as undone, with a line of its own, and leaves the batch, so the next undo can end.
TEST_F(Undo, ARecordAlreadyGoneCountsAsUndoneAndLeavesTheBatch) {
  for (const char* id : {"D1", "D2", "D4"})
    fake.add_record(std::string("api/daily_activity/") + id);
  // D2 was deleted before (on e-Kinerja, or by an undo that never wrote back): the service
  // answers 404 "Data tidak ditemukan." for it. D3 answers the refusal in the envelope's words.
  save("b0", json::array({{{"kind", "daily"}, {"id", "D2"}}}));
  ASSERT_EQ(undo("b0")["okCount"], 1);
  fake.script("DELETE", "api/daily_activity/D3",
              {Answer::json(200, {{"success", false}, {"message", "Data tidak ditemukan."}})});
  fake.script("DELETE", "api/daily_activity/D4",
              {Answer::json(500, {{"success", false}, {"message", "Data terkunci"}}),
               Answer::envelope(nullptr)});
  const json d4 = {{"kind", "daily"}, {"id", "D4"}};
  save("b1", json::array({{{"kind", "daily"}, {"id", "D1"}},
                          {{"kind", "daily"}, {"id", "D2"}},
                          {{"kind", "daily"}, {"id", "D3"}},
                          d4}));

  json first = undo("b1");
  EXPECT_EQ(first["status"], "done");
  EXPECT_EQ(first["okCount"], 3);
  EXPECT_EQ(first["failCount"], 1);
  EXPECT_EQ(
      messages(first),
      (std::vector<std::string>{
          "ok Dibatalkan (daily)", "ok " + fmt::format(jobs::kUndoRecordGone, "daily"),
          "ok " + fmt::format(jobs::kUndoRecordGone, "daily"), "err Gagal batal: Data terkunci",
          "warn 1 data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi."}));
  EXPECT_EQ(batch("b1")["records"], json::array({d4}));
  EXPECT_EQ(listed("b1")["recordCount"], 1);

  json second = undo("b1");
  EXPECT_EQ(second["status"], "done");
  EXPECT_EQ(messages(second), (std::vector<std::string>{"ok Dibatalkan (daily)"}));
  EXPECT_EQ(batch("b1")["undone"], true);
  EXPECT_TRUE(fake.records().empty());
}

// A 404 page of something in front of the service (a gateway that does not know the path) says
// nothing about the record: it stays in the batch for the next undo, and the batch stays undoable.
TEST_F(Undo, ANotFoundPageInFrontOfTheServiceKeepsTheRecord) {
  fake.add_record("api/daily_activity/D1");
  fake.script("DELETE", "api/daily_activity/D1",
              {Answer::text(404, "<!DOCTYPE html><html><body>404 Not Found</body></html>",
                            "text/html; charset=utf-8")});
  const json d1 = {{"kind", "daily"}, {"id", "D1"}};
  save("b1", json::array({d1}));

  json job = undo("b1");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["okCount"], 0);
  EXPECT_EQ(job["failCount"], 1);
  EXPECT_EQ(batch("b1")["records"], json::array({d1}));
  EXPECT_EQ(batch("b1")["undone"], false);
  EXPECT_EQ(fake.records().size(), 1u);
}

// The batch row follows the undo record by record, so a program that ends in the middle leaves
// exactly what is still on e-Kinerja; a record a running job appends meanwhile stays in it.
TEST_F(Undo, TheBatchLosesEachRecordAsItGoesAndKeepsOnesAddedMeanwhile) {
  for (const char* id : {"D1", "D2", "D3"})
    fake.add_record(std::string("api/daily_activity/") + id);
  const json records = json::array({{{"kind", "daily"}, {"id", "D1"}},
                                    {{"kind", "daily"}, {"id", "D2"}},
                                    {{"kind", "daily"}, {"id", "D3"}}});
  save("b1", records);
  const json added = {{"kind", "daily"}, {"id", "D9"}};
  jobs::BatchRecorder job_batch(
      kit.state().storage, {"b1", account_id, "clone_triwulan", "2026-03-01T00:00:00.000000+00:00",
                            [](std::size_t n) { return fmt::format("Salin {}", n); }});
  std::vector<json> seen;  // the stored records at each pause, on the job's thread
  pauses->at_pause = [&](std::size_t n) {
    seen.push_back(batch("b1")["records"]);
    if (n == 2) {
      ASSERT_TRUE(job_batch.add(*jobs::read_batch_record(added)));
    }
  };

  json job = undo("b1");
  EXPECT_EQ(seen, (std::vector<json>{json::array({records[1], records[2]}),
                                     json::array({records[2]}), json::array({added})}));
  EXPECT_EQ(messages(job).back(),
            "warn 1 data belum dibatalkan; riwayat tetap disimpan agar bisa dibatalkan lagi.");
  EXPECT_EQ(batch("b1")["count"], 1);
  EXPECT_EQ(batch("b1")["undone"], false);
}

}  // namespace
}  // namespace sembrani
