#include "jobs/jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/handler_kit.h"
#include "support/helpers.h"

namespace sembrani {
namespace {

using jobs::Job;
using jobs::JobRegistry;
using testing::TestRequest;
using testing::TestState;
using testing::wait_for_job_threads;

// Every job starts at its own time.
Clock stepping_clock() {
  return testing::stepping_clock(1'766'718'000);
}

TEST(CreateJob, StartsRunningAndBecomesCurrent) {
  JobRegistry r;
  Clock clock = stepping_clock();
  std::string a = jobs::create_job(r, "daily_push", 7, clock);
  std::string b = jobs::create_job(r, "undo_batch", 0, clock);
  EXPECT_EQ(r.current, b);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("job_1766718000000_")) << a;
  EXPECT_EQ(a.size(), std::string("job_1766718000000_3f9a").size());
  const Job& job = r.jobs.at(a);
  EXPECT_EQ(job.type, "daily_push");
  EXPECT_EQ(job.status, "running");
  EXPECT_EQ(job.total, 7u);
  EXPECT_EQ(job.started_at, "2025-12-26T03:00:01.000000+00:00");
  EXPECT_FALSE(job.finished_at);
}

TEST(CreateJob, EvictsTheOldestEndedJobNeverARunningOne) {
  JobRegistry r;
  Clock clock = stepping_clock();
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(jobs::create_job(r, "daily_push", 1, clock));
  for (auto& [id, job] : r.jobs) job.status = "done";
  // The oldest start belongs to a running job, which must stay; the oldest ended job is one in
  // the middle of the map that ended with "error".
  r.jobs.at(ids[0]).status = "running";
  r.jobs.at(ids[0]).started_at = "2000-01-01T00:00:00.000000+00:00";
  r.jobs.at(ids[9]).status = "error";
  r.jobs.at(ids[9]).started_at = "2001-01-01T00:00:00.000000+00:00";

  std::string fresh = jobs::create_job(r, "undo_batch", 1, clock);
  EXPECT_EQ(r.jobs.size(), 20u);
  EXPECT_TRUE(r.jobs.contains(ids[0]));
  EXPECT_FALSE(r.jobs.contains(ids[9]));
  EXPECT_TRUE(r.jobs.contains(fresh));

  // Next in line: the ended job with the lowest start, ids[1].
  jobs::create_job(r, "undo_batch", 1, clock);
  EXPECT_EQ(r.jobs.size(), 20u);
  EXPECT_FALSE(r.jobs.contains(ids[1]));
}

TEST(CreateJob, KeepsEveryRunningJob) {
  JobRegistry r;
  Clock clock = stepping_clock();
  for (int i = 0; i < 20; ++i) jobs::create_job(r, "daily_push", 1, clock);
  jobs::create_job(r, "daily_push", 1, clock);
  EXPECT_EQ(r.jobs.size(), 21u);
}

TEST(JobCancelRequested, TrueForAFlaggedOrMissingJob) {
  JobRegistry r;
  Clock clock;
  std::string id = jobs::create_job(r, "undo_batch", 1, clock);
  EXPECT_FALSE(jobs::job_cancel_requested(r, id));
  EXPECT_TRUE(jobs::job_cancel_requested(r, "job_0_dead"));
  r.jobs.at(id).cancel = true;
  EXPECT_TRUE(jobs::job_cancel_requested(r, id));
}

TEST(FinishJob, EndsOnlyARunningJobByItsCancelFlag) {
  struct Case {
    std::string status;
    bool cancel;
    std::string expected;
  };
  for (const auto& c : {Case{"running", false, "done"}, Case{"running", true, "cancelled"},
                        Case{"error", false, "error"}, Case{"done", true, "done"}}) {
    JobRegistry r;
    std::string id = jobs::create_job(r, "skp_builder", 1, Clock{});
    r.jobs.at(id).status = c.status;
    r.jobs.at(id).cancel = c.cancel;
    jobs::finish_job(r, id, "2026-01-01T00:00:00.000000+00:00");
    EXPECT_EQ(r.jobs.at(id).status, c.expected) << c.status << c.cancel;
    EXPECT_EQ(r.jobs.at(id).finished_at.has_value(), c.status == "running") << c.status;
  }
  JobRegistry empty;
  jobs::finish_job(empty, "job_0_gone", "x");  // a gone job is left alone
  EXPECT_TRUE(empty.jobs.empty());
}

TEST(RecordJobStep, CountsAndLogsOneStep) {
  JobRegistry r;
  Clock clock = testing::fixed_clock(1'766'718'000 + 3600 * 14 + 65);
  std::string id = jobs::create_job(r, "daily_push", 3, clock);
  jobs::record_job_step(r, id, true, "Terkirim", clock, true);
  jobs::record_job_step(r, id, false, "Gagal: 500", clock);
  const Job& job = r.jobs.at(id);
  EXPECT_EQ(job.done, 2u);
  EXPECT_EQ(job.ok_count, 1u);
  EXPECT_EQ(job.fail_count, 1u);
  EXPECT_EQ(job.created_count, 1u);
  ASSERT_EQ(job.logs.size(), 2u);
  EXPECT_EQ(job.logs[0].t, "17:01:05");
  EXPECT_EQ(job.logs[0].level, "ok");
  EXPECT_EQ(job.logs[1].level, "err");
  EXPECT_EQ(job.logs[1].message, "Gagal: 500");
  jobs::record_job_step(r, "job_0_gone", true, "x", clock);  // no effect, no crash
}

TEST(RandomDelay, PausesForWhatTheGivenSourceDraws) {
  struct Case {
    std::uint64_t word, min, max, pause;
  };
  // The top word maps to the top of the range; a word of 2^63 to its middle (of 201 values).
  for (auto c : {Case{std::numeric_limits<std::uint64_t>::max(), 180, 380, 380},
                 Case{std::uint64_t{1} << 63, 180, 380, 280}, Case{12345, 380, 180, 380}}) {
    std::vector<std::chrono::milliseconds> slept;
    Sleeper recording = [&](std::chrono::milliseconds d) { slept.push_back(d); };
    RandomSource source = [w = c.word] { return w; };
    auto pause = jobs::random_delay(recording, source, c.min, c.max);
    EXPECT_EQ(pause.count(), static_cast<long>(c.pause)) << c.word;
    EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{pause}) << c.word;
  }
  // The fixed source of the tests gives the same pauses in every run.
  auto a = testing::fixed_random(7), b = testing::fixed_random(7);
  Sleeper none = [](std::chrono::milliseconds) {};
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(jobs::random_delay(none, a, 180, 380), jobs::random_delay(none, b, 180, 380));
}

TEST(UniformPause, StaysWithinBoundsAndReachesBothEnds) {
  struct Case {
    std::uint64_t min, max, lo, hi;
  };
  const RandomSource random = real_random_source();
  for (auto c : {Case{180, 380, 180, 380}, Case{180, 180, 180, 180}, Case{380, 180, 380, 380},
                 Case{0, 1, 0, 1}}) {
    std::vector<std::chrono::milliseconds> slept;
    Sleeper recording = [&](std::chrono::milliseconds d) { slept.push_back(d); };
    std::uint64_t seen_lo = std::numeric_limits<std::uint64_t>::max(), seen_hi = 0;
    for (int i = 0; i < 5000; ++i) {
      auto pause = jobs::random_delay(recording, random, c.min, c.max);
      ASSERT_EQ(slept.back(), pause);
      auto ms = static_cast<std::uint64_t>(pause.count());
      seen_lo = std::min(seen_lo, ms);
      seen_hi = std::max(seen_hi, ms);
    }
    EXPECT_EQ(slept.size(), 5000u);
    EXPECT_EQ(seen_lo, c.lo) << c.min << "-" << c.max;
    EXPECT_EQ(seen_hi, c.hi) << c.min << "-" << c.max;
  }
}

TEST(UniformPause, RedrawsTheWordsThatWouldBiasTheResult) {
  // For a range of 3 values, 2^64 mod 3 = 1: the word 0 is one of the surplus words and must be
  // drawn again; the all-ones word maps to the top of the range.
  std::vector<std::uint64_t> words = {0, std::numeric_limits<std::uint64_t>::max()};
  size_t used = 0;
  auto next = [&] { return words.at(used++); };
  EXPECT_EQ(jobs::uniform_pause_ms(10, 12, next), 12u);
  EXPECT_EQ(used, 2u);

  // A word just above the surplus is kept and maps to the bottom.
  words = {1};
  used = 0;
  EXPECT_EQ(jobs::uniform_pause_ms(10, 12, next), 10u);
  EXPECT_EQ(used, 1u);
}

// The job routes through the handler kit.
class JobRoutes : public ::testing::Test {
 protected:
  void TearDown() override { wait_for_job_threads(); }

  json status(const std::string& query = "") {
    auto reply = kit.get("/api/jobs/status" + query);
    EXPECT_EQ(reply.status, 200);
    return testing::reply_json(reply).value_or(json());
  }
  std::string new_job(std::uint64_t total = 1) {
    return kit.state().jobs.with([&](JobRegistry& r) {
      return jobs::create_job(r, "daily_push", total, kit.state().clock);
    });
  }
  template <class F>
  auto with_jobs(F&& f) {
    return kit.state().jobs.with(std::forward<F>(f));
  }

  TestState kit;
};

TEST_F(JobRoutes, StatusWithoutIdFollowsTheNewestJobAlsoAfterItEnded) {
  EXPECT_EQ(status(), (json{{"ok", true}, {"job", nullptr}}));
  std::string first = new_job();
  std::string second = new_job(0);
  with_jobs(
      [&](JobRegistry& r) { jobs::finish_job(r, second, "2026-01-02T03:04:05.000000+00:00"); });

  json j = status()["job"];
  EXPECT_EQ(j["id"], second);
  EXPECT_EQ(j["status"], "done");
  EXPECT_EQ(j["total"], 0);
  EXPECT_EQ(j["done"], 0);
  EXPECT_EQ(j["finishedAt"], "2026-01-02T03:04:05.000000+00:00");
  EXPECT_EQ(status("?id=" + first)["job"]["id"], first);
  EXPECT_EQ(status("?id=" + first)["job"]["finishedAt"], nullptr);
  EXPECT_EQ(status("?id=job_1_none"), (json{{"ok", true}, {"job", nullptr}}));
}

TEST_F(JobRoutes, StatusCarriesEveryFieldAndTheNewest60Of300KeptLines) {
  std::string id = new_job(350);
  with_jobs([&](JobRegistry& r) {
    for (int i = 0; i < 350; ++i)
      jobs::append_job_log(r, id, "ok", "baris " + std::to_string(i), kit.state().clock);
    EXPECT_EQ(r.jobs.at(id).logs.size(), 300u);
    EXPECT_EQ(r.jobs.at(id).logs.front().message, "baris 50");
  });
  json j = status("?id=" + id)["job"];
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"createdCount", "done", "failCount", "finishedAt", "id",
                                            "logs", "okCount", "skipCount", "startedAt", "status",
                                            "total", "type"}));
  ASSERT_EQ(j["logs"].size(), 60u);
  EXPECT_EQ(j["logs"][0]["message"], "baris 290");
  EXPECT_EQ(j["logs"][59]["message"], "baris 349");
  EXPECT_EQ(j["logs"][59]["level"], "ok");
  EXPECT_EQ(j["logs"][59]["t"].get<std::string>().size(), 8u);
}

TEST_F(JobRoutes, CancelWithoutAnyJobChangesNothing) {
  auto reply = kit.call(TestRequest{"POST", "/api/jobs/cancel", {}, {}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(testing::reply_json(reply), (json{{"ok", true}}));
  with_jobs([&](JobRegistry& r) { EXPECT_TRUE(r.jobs.empty()); });
}

TEST_F(JobRoutes, CancelPicksTheGivenTextIdElseTheCurrentJob) {
  struct Case {
    const char* what;
    std::optional<json> body;  // none: no body at all
    bool older_cancelled, current_cancelled;
  };
  const std::vector<Case> cases = {
      {"no body", std::nullopt, false, true},
      {"id not text", json{{"id", 5}}, false, true},
      {"body not an object", json::array({"x"}), false, true},
      {"id of the older job", json{{"id", "OLDER"}}, true, false},
      {"unknown id", json{{"id", "job_1_none"}}, false, false},
  };
  for (const auto& c : cases) {
    std::string older = new_job();
    std::string current = new_job();
    TestRequest req{"POST", "/api/jobs/cancel", {}, {}};
    if (c.body) {
      json body = *c.body;
      if (body.is_object() && body.value("id", json()) == "OLDER") body["id"] = older;
      req = TestRequest::json_body("POST", "/api/jobs/cancel", body);
    }
    auto reply = kit.call(req);
    EXPECT_EQ(reply.status, 200) << c.what;
    EXPECT_EQ(testing::reply_json(reply), (json{{"ok", true}})) << c.what;
    with_jobs([&](JobRegistry& r) {
      for (auto [id, expected] :
           {std::pair{older, c.older_cancelled}, std::pair{current, c.current_cancelled}}) {
        const Job& job = r.jobs.at(id);
        EXPECT_EQ(job.cancel, expected) << c.what;
        EXPECT_EQ(job.status, "running") << c.what;
        ASSERT_EQ(job.logs.size(), expected ? 1u : 0u) << c.what;
        if (expected) {
          EXPECT_EQ(job.logs[0].level, "warn");
          EXPECT_EQ(job.logs[0].message, "Pembatalan diminta oleh pengguna...");
        }
      }
    });
  }
}

TEST_F(JobRoutes, CancelOfAnEndedJobFlagsItButKeepsItsStatus) {
  std::string id = new_job();
  with_jobs([&](JobRegistry& r) { jobs::finish_job(r, id, "2026-01-01T00:00:00.000000+00:00"); });
  kit.send_json("POST", "/api/jobs/cancel", {{"id", id}});
  json j = status("?id=" + id)["job"];
  EXPECT_EQ(j["status"], "done");
  EXPECT_EQ(j["logs"].back()["message"], "Pembatalan diminta oleh pengguna...");
}

TEST_F(JobRoutes, CancelRefusesABodyItCannotRead) {
  std::string id = new_job();
  struct Case {
    const char* content_type;
    const char* body;
    int status;
  };
  for (auto c : {Case{"application/json", "{\"id\":", 400}, Case{"text/plain", "x", 415}}) {
    auto reply = kit.call(
        TestRequest{"POST", "/api/jobs/cancel", {{"Content-Type", c.content_type}}, c.body});
    EXPECT_EQ(reply.status, c.status) << c.body;
  }
  with_jobs([&](JobRegistry& r) { EXPECT_FALSE(r.jobs.at(id).cancel); });
}

// Job bodies on their own threads.
TEST_F(JobRoutes, AnEscapedExceptionEndsTheJobNormallyWithAnErrLine) {
  struct Case {
    const char* what;
    std::function<void(app::AppState&, const std::string&)> body;
    std::string status;
    std::optional<std::string> last_err;
  };
  auto flag = [](app::AppState& s, const std::string& id) {
    s.jobs.with([&](JobRegistry& r) { r.jobs.at(id).cancel = true; });
  };
  const std::vector<Case> cases = {
      {"std exception", [](auto&, auto&) { throw std::runtime_error("boom"); }, "done",
       "Proses berhenti karena kesalahan internal: boom"},
      {"cancelled, then throws",
       [&](app::AppState& s, const std::string& id) {
         flag(s, id);
         throw std::logic_error("x");
       },
       "cancelled", "Proses berhenti karena kesalahan internal: x"},
      {"not a std exception", [](auto&, auto&) { throw 42; }, "done",
       "Proses berhenti karena kesalahan internal."},
      {"returns without ending its job", [](auto&, auto&) {}, "done", std::nullopt},
      {"sets error itself",
       [](app::AppState& s, const std::string& id) {
         s.jobs.with([&](JobRegistry& r) { r.jobs.at(id).status = "error"; });
       },
       "error", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string id = new_job();
    app::AppState& app = kit.state();
    jobs::start_job_thread(app.job_env(), id, [&app, id, body = c.body] { body(app, id); });
    wait_for_job_threads();
    json j = status("?id=" + id)["job"];
    EXPECT_EQ(j["status"], c.status) << c.what;
    EXPECT_EQ(j["finishedAt"].is_string(), c.status != "error") << c.what;
    if (c.last_err) {
      ASSERT_FALSE(j["logs"].empty()) << c.what;
      EXPECT_EQ(j["logs"].back()["level"], "err") << c.what;
      EXPECT_EQ(j["logs"].back()["message"], *c.last_err) << c.what;
    } else {
      EXPECT_TRUE(j["logs"].empty()) << c.what;
    }
  }
}

TEST(FindRunningJob, FindsOnlyARunningJobOfTheTypeAndSubject) {
  JobRegistry r;
  Clock clock = stepping_clock();
  std::string undo = jobs::create_job(r, "undo_batch", 1, clock);
  r.jobs.at(undo).subject = "b1";
  std::string other = jobs::create_job(r, "daily_push", 1, clock);
  r.jobs.at(other).subject = "b2";
  EXPECT_EQ(jobs::find_running_job(r, "undo_batch", "b1"), undo);
  EXPECT_EQ(jobs::find_running_job(r, "undo_batch", "b2"), std::nullopt);
  EXPECT_EQ(jobs::find_running_job(r, "daily_push", "b1"), std::nullopt);
  jobs::finish_job(r, undo, "2026-01-01T00:00:00.000000+00:00");
  EXPECT_EQ(jobs::find_running_job(r, "undo_batch", "b1"), std::nullopt);
}

}  // namespace
}  // namespace sembrani
