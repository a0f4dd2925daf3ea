// The undo job against the fake e-Kinerja service. No browser: the account's DevTools port has
// nothing listening, so the runner sends each request directly with the cached token to the
// fake's origin. The sleeper does not sleep; it records the pauses and can act at one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "fakes/ekinerja_fake.h"
#include "jobs/history.h"
#include "jobs/jobs.h"
#include "support/test_app.h"

namespace sembrani {
namespace {

using fakes::Answer;
using fakes::FakeEkinerja;
using testing::TestApp;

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
    auto account = db::resolve_active_account(app.state().storage);
    ASSERT_TRUE(account) << account.error();
    account_id = account->id;
    fake.accept_token(kToken);
    cdp::token_cache_put(app.state().cdp.tokens, account->cdp_port, kToken, std::nullopt,
                         std::nullopt);
  }
  void TearDown() override {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (jobs::running_job_threads() != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(jobs::running_job_threads(), 0u);
  }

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
    ASSERT_TRUE(jobs::save_batch(app.state().storage, id, account_id, "clone_triwulan", "Salin",
                                 "2026-03-01T00:00:00.000000+00:00", list));
  }

  // Starts the undo and gives the job's status once it has ended.
  json undo(const std::string& batch_id) {
    auto res = app.post_json("/api/batches/undo", {{"id", batch_id}});
    EXPECT_EQ(res.status, 200) << res.body;
    std::string job_id = parse_json(res.body).value_or(json())["jobId"].get<std::string>();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      json job = parse_json(app.get("/api/jobs/status?id=" + job_id).body).value_or(json())["job"];
      if (job.is_object() && job["status"] != "running") return job;
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the undo job did not end: " << job;
        return job;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  json batch(const std::string& id) { return jobs::load_batch(app.state().storage, id).value(); }

  static std::vector<std::string> messages(const json& job) {
    std::vector<std::string> out;
    for (const auto& line : job["logs"])
      out.push_back(line["level"].get<std::string>() + " " + line["message"].get<std::string>());
    return out;
  }

  FakeEkinerja fake;
  std::shared_ptr<Pauses> pauses = std::make_shared<Pauses>();
  TestApp app{settings_for(fake), Clock{}, recording(pauses)};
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
}

TEST_F(Undo, CancelledAfterTheFirstRecordKeepsTheBatchForAnotherUndo) {
  for (const char* path :
       {"api/daily_activity/D1", "api/daily_activity/D2", "api/daily_activity/D3"})
    fake.script("DELETE", path, {Answer::envelope(nullptr)});
  save("b1", json::array({{{"kind", "daily"}, {"id", "D1"}},
                          {{"kind", "daily"}, {"id", "D2"}},
                          {{"kind", "daily"}, {"id", "D3"}}}));
  pauses->at_pause = [this](std::size_t n) {
    if (n == 1) app.send("POST", "/api/jobs/cancel");  // the current job: this undo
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

  // The history still offers it; a second undo goes through and marks it.
  pauses->at_pause = nullptr;
  fake.clear_requests();
  json again = undo("b1");
  EXPECT_EQ(again["status"], "done");
  EXPECT_EQ(again["okCount"], 3);
  EXPECT_EQ(fake.api_requests().size(), 3u);
  EXPECT_EQ(batch("b1")["undone"], true);
  EXPECT_EQ(batch("b1")["undoneAt"], again["finishedAt"]);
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

}  // namespace
}  // namespace sembrani
