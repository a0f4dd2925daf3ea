// Jobs cut short: the program (the test entry point, a process of its own) is killed with SIGKILL
// in the middle of a push, a quarter clone and an undo, against the fake e-Kinerja model through a
// real headless Chromium on its page, then started again on the same data folder. Its send history
// must list every record the job left on the fake and nothing else, and undo them all. The moment
// of the kill is a write the fake holds unanswered: the program sent it, so it had finished with
// every earlier one.
#include <gtest/gtest.h>

#include "support/program_realm.h"
#include "support/test_app.h"

namespace sembrani {
namespace {

using testing::BrowserRealm;
using testing::local_call;
using testing::ProgramProcess;

class Interrupted : public ::testing::Test {
 protected:
  // Starts the job on a fresh program, waits until the fake holds the write it is waiting for,
  // and kills the program there.
  void kill_while(const std::string& method, const std::string& path, const json& body) {
    ProgramProcess program(data(), realm);
    auto started = local_call(program.port(), method, path, body);
    ASSERT_EQ(started.status, 200) << started.text;
    ASSERT_TRUE(testing::eventually([&] { return realm.model.held() == 1; }, "the held write"));
    testing::kill_now(program.process());
  }
  std::filesystem::path data() const { return dir.path() / "data"; }

  testing::TempDir dir;
  BrowserRealm realm;
};

TEST_F(Interrupted, KilledDuringAPush) {
  realm.model.hold_after("POST", "api/daily_activity", 3, BrowserRealm::never_answered());
  kill_while("POST", "/api/daily/push", testing::daily_push_body(6));
  testing::expect_history_holds_what_exists_and_undoes_it(realm, data(), 3);
}

TEST_F(Interrupted, KilledDuringAQuarterClone) {
  json plan;
  {
    ProgramProcess program(data(), realm);
    auto preview =
        local_call(program.port(), "POST", "/api/clone/preview",
                   json{{"skpId", "skp-2026"}, {"srcPeriode", "2026-1"}, {"dstPeriode", "2026-2"}});
    ASSERT_EQ(preview.status, 200) << preview.text;
    plan = preview.body["plan"];
  }
  // The three plans and the first indicator evidence are created; the second evidence never
  // answers.
  realm.model.hold_after("POST", "api/skp/skp-2026/penilaian/2026-2/eviden", 1,
                         BrowserRealm::never_answered());
  kill_while("POST", "/api/clone/execute",
             json{{"skpId", "skp-2026"},
                  {"dstPeriode", "2026-2"},
                  {"dstPenilaianId", plan["dstPenilaianId"]},
                  {"items", plan["items"]},
                  {"evidenTarget", "indikator"}});
  testing::expect_history_holds_what_exists_and_undoes_it(realm, data(), 4);
}

TEST_F(Interrupted, KilledDuringAnUndo) {
  std::string batch_id;
  {
    ProgramProcess program(data(), realm);
    auto started =
        local_call(program.port(), "POST", "/api/daily/push", testing::daily_push_body(5));
    ASSERT_EQ(started.status, 200) << started.text;
    batch_id = started.body["jobId"];
    EXPECT_EQ(testing::wait_local_job(program.port(), batch_id)["createdCount"], 5);
  }
  ASSERT_EQ(realm.created_ids().size(), 5u);
  // The undo deletes two activities; the third delete never answers.
  realm.model.hold_after("DELETE",
                         "api/daily_activity/" + *std::next(realm.created_ids().begin(), 2), 0,
                         BrowserRealm::never_answered());
  kill_while("POST", "/api/batches/undo", json{{"id", batch_id}});
  testing::expect_history_holds_what_exists_and_undoes_it(realm, data(), 3);
}

}  // namespace
}  // namespace sembrani
