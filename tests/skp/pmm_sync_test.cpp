// The teacher-platform synchronisation's wait on virtual time: each case scripts the job's
// states in the model, and the wait runs through its 1.4-second steps in no real time.
#include <gtest/gtest.h>

#include "support/ekinerja_app.h"
#include "support/virtual_time.h"

namespace sembrani {
namespace {

using fakes::Answer;
using std::chrono::milliseconds;
using testing::EkinerjaApp;
using testing::VirtualTime;

const char* kSkp = "skp-2026";
const char* kStillRunning = "Sinkronisasi masih berjalan di server BKN. Cek ulang sebentar lagi.";

Answer status(json data) {
  return Answer::envelope(std::move(data));
}

struct Synced {
  testing::ApiAnswer answer;
  int status_reads = 0;
  milliseconds elapsed{0};
  std::vector<milliseconds> sleeps;
};

Synced sync_with(std::vector<Answer> script, std::vector<Answer> status_faults = {}) {
  VirtualTime time;
  EkinerjaApp e(fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), time.sleeper());
  e.model.script_jobs("pmm", std::move(script));
  if (!status_faults.empty())
    e.model.fault("GET", "api/sinkro_pmm/job/status/pmm-1", std::move(status_faults));
  Synced out;
  out.answer = e.call("POST", "/api/pmm/sinkro", json{{"skpId", std::string(" ") + kSkp}});
  for (const auto& r : e.fake.api_requests())
    if (r.target == "/api/sinkro_pmm/job/status/pmm-1") ++out.status_reads;
  out.elapsed = time.elapsed();
  out.sleeps = time.sleeps();
  return out;
}

TEST(PmmSinkro, JobStatesAndTheirReplies) {
  const json done_ok = {{"status", "done"},
                        {"result", {{"success", true}, {"message", "5 periode"}}}};
  struct Case {
    const char* what;
    std::vector<Answer> script;
    int status;
    json body;
    int reads;
  };
  const std::vector<Case> cases = {
      {"done after one running read",
       {status({{"status", "running"}}), status(done_ok)},
       200,
       {{"ok", true}, {"jobId", "pmm-1"}, {"status", "done"}, {"message", "5 periode"}},
       2},
      {"done without a result",
       {status({{"status", "done"}})},
       200,
       {{"ok", true},
        {"jobId", "pmm-1"},
        {"status", "done"},
        {"message", "Sinkronisasi Ruang GTK selesai."}},
       1},
      {"done whose success is a text",
       {status({{"status", "done"}, {"result", {{"success", "false"}, {"message", 3}}}})},
       200,
       {{"ok", true},
        {"jobId", "pmm-1"},
        {"status", "done"},
        {"message", "Sinkronisasi Ruang GTK selesai."}},
       1},
      {"done but refused",
       {status({{"status", "done"},
                {"result", {{"success", false}, {"message", "NUPTK tidak cocok"}}}})},
       422,
       {{"ok", false}, {"error", "NUPTK tidak cocok"}},
       1},
      {"done but refused without a message",
       {status({{"status", "done"}, {"result", {{"success", false}}}})},
       422,
       {{"ok", false}, {"error", "Sinkronisasi Ruang GTK gagal di server BKN."}},
       1},
      {"failed with its error",
       {status({{"status", "queued"}}),
        status({{"status", "failed"}, {"error", "Data GTK kosong"}})},
       502,
       {{"ok", false}, {"error", "Data GTK kosong"}},
       2},
      {"error without a text",
       {status({{"status", "error"}, {"error", 12}})},
       502,
       {{"ok", false}, {"error", "Sinkronisasi Ruang GTK gagal di server BKN."}},
       1},
      {"still running at the deadline",
       {status({{"status", "running"}})},
       202,
       {{"ok", true}, {"jobId", "pmm-1"}, {"status", "running"}, {"message", kStillRunning}},
       33},
      {"a status differing only in case does not end the wait",
       {status({{"status", "DONE"}})},
       202,
       {{"ok", true}, {"jobId", "pmm-1"}, {"status", "DONE"}, {"message", kStillRunning}},
       33},
      {"a status reply without status keeps it queued",
       {status({{"state", "done"}})},
       202,
       {{"ok", true}, {"jobId", "pmm-1"}, {"status", "queued"}, {"message", kStillRunning}},
       33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Synced s = sync_with(c.script);
    EXPECT_EQ(s.answer.status, c.status) << s.answer.text;
    EXPECT_EQ(s.answer.body, c.body);
    EXPECT_EQ(s.status_reads, c.reads);
    // The first status read comes one interval after the start reply, and each one after that.
    EXPECT_EQ(s.sleeps, std::vector<milliseconds>(c.reads, milliseconds(1400)));
  }
}

TEST(PmmSinkro, StillRunningAnswersAbout46SecondsAfterTheStart) {
  Synced s = sync_with({status({{"status", "running"}})});
  EXPECT_EQ(s.answer.status, 202);
  EXPECT_EQ(s.elapsed, milliseconds(46200));
}

TEST(PmmSinkro, StatusReadsThatFailDoNotEndTheWait) {
  // A refusal is not retried, a busy service is retried by the runner (three 503 answers are one
  // failed read); neither ends the wait.
  const json busy = {{"message", "sibuk"}};
  Synced s = sync_with({status({{"status", "done"}})},
                       {Answer::json(500, {{"message", "Internal"}}), Answer::json(503, busy),
                        Answer::json(503, busy), Answer::json(503, busy),
                        Answer::json(404, {{"message", "Not Found"}})});
  EXPECT_EQ(s.answer.status, 200) << s.answer.text;
  EXPECT_EQ(s.answer.body["status"], "done");
  EXPECT_EQ(s.status_reads, 6);
}

TEST(PmmSinkro, TheJobNumber) {
  struct Case {
    const char* what;
    json start;
    int status;
    const char* polled;  // the status path polled, or null
  };
  const std::vector<Case> cases = {
      {"id without job_id is accepted",
       {{"id", "antre/7"}},
       202,
       "/api/sinkro_pmm/job/status/antre%2F7"},
      {"a numeric job_id is not replaced by id", {{"job_id", 7}, {"id", "x"}}, 502, nullptr},
      {"no number at all", {{"status", "queued"}}, 502, nullptr},
      {"data that is not an object", "pmm-1", 502, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualTime time;
    EkinerjaApp e(fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), time.sleeper());
    e.model.fault("POST", "api/sinkro_pmm/job/penilaian/skp-2026", {Answer::envelope(c.start)});
    auto res = e.call("POST", "/api/pmm/sinkro", json{{"skpId", kSkp}});
    EXPECT_EQ(res.status, c.status) << res.text;
    auto last = e.last_sent();
    if (c.polled) {
      EXPECT_EQ(last->target, c.polled);
    } else {
      EXPECT_EQ(res.body["error"], "Server BKN tidak mengembalikan nomor antrean sinkronisasi.");
      EXPECT_EQ(last->target, "/api/sinkro_pmm/job/penilaian/skp-2026");
      EXPECT_EQ(last->body, "{}");
    }
  }
}

TEST(PmmSinkro, AStartThatFailsAnswersTheRunnersMessage) {
  VirtualTime time;
  EkinerjaApp e(fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), time.sleeper());
  e.model.fault("POST", "api/sinkro_pmm/job/penilaian/skp-2026",
                {Answer::json(200, {{"success", false}, {"message", "SKP bukan SKP guru"}})});
  auto res = e.call("POST", "/api/pmm/sinkro", json{{"skpId", kSkp}});
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body["error"], "BKN REJECT (200): SKP bukan SKP guru");
  EXPECT_TRUE(time.sleeps().empty());
}

TEST(PmmPeriode, PassesThePlatformsViewOn) {
  EkinerjaApp e;
  auto res = e.call("GET", std::string("/api/pmm/periode?skpId=") + kSkp);
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["data"], e.model.store()["pmm"][kSkp]);
  res = e.call("GET", "/api/pmm/periode?skpId=SKP%2F%C3%A9%20%3F%26");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(e.last_sent()->target, "/api/sinkro_pmm/penilaian/periode/SKP%2F%C3%A9%20%3F%26");
  res = e.call("GET", "/api/pmm/periode");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body["error"], "Pilih SKP dulu.");
}

}  // namespace
}  // namespace sembrani
