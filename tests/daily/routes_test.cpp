// The daily tab's routes through the program's route table (the handler kit): the holiday
// calendar, the templates, and what the plan and push routes decide before any e-Kinerja call.
#include <gtest/gtest.h>

#include <mutex>

#include "daily/planner.h"
#include "daily/push.h"
#include "jobs/history.h"
#include "support/handler_kit.h"
#include "support/helpers.h"

namespace sembrani::daily {
namespace {

using testing::TestState;

class DailyRoutes : public ::testing::Test {
 protected:
  ~DailyRoutes() override { testing::wait_for_job_threads(); }
  void exec(const std::string& sql) {
    auto r = t.state().storage.with([&](SQLite::Database& db) { db.exec(sql); });
    ASSERT_TRUE(r) << r.error();
  }
  json get(const std::string& target, int status = 200) {
    auto reply = t.get(target);
    EXPECT_EQ(reply.status, status) << target << ": " << reply.body;
    return testing::reply_json(reply).value_or(json(nullptr));
  }
  json send(const std::string& method, const std::string& target, const json& body,
            int status = 200) {
    auto reply = t.send_json(method, target, body);
    EXPECT_EQ(reply.status, status) << target << ": " << reply.body;
    return testing::reply_json(reply).value_or(json(nullptr));
  }

  TestState t;
};

TEST_F(DailyRoutes, HolidaysShowTheCalendarWithTheOverrideAndTheAccountsOwnDates) {
  json answer = get("/api/holidays");
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["defaults"].size(), 63u);
  EXPECT_EQ(answer["custom"], json::array());

  t.state().holidays.with([](daily::HolidayMap& h) {
    h = {{"2025-01-01", "Tahun Baru 2025"}, {"2027-03-10", "Hari Raya Nyepi"}};
  });
  exec(R"(UPDATE accounts SET custom_holidays_json = '["2025-08-18","bukan tanggal"]')");
  answer = get("/api/holidays");
  EXPECT_EQ(answer["defaults"].size(), 64u);
  EXPECT_EQ(answer["defaults"]["2025-01-01"], "Tahun Baru 2025");
  EXPECT_EQ(answer["defaults"]["2027-03-10"], "Hari Raya Nyepi");
  EXPECT_EQ(answer["custom"], (json{"2025-08-18", "bukan tanggal"}));

  exec("DELETE FROM accounts");
  answer = get("/api/holidays");
  EXPECT_EQ(answer["custom"], json::array());
  EXPECT_EQ(answer["defaults"].size(), 64u);
}

TEST_F(DailyRoutes, TemplatesAreStoredPerCallAndNeverDropped) {
  EXPECT_EQ(get("/api/templates")["templates"], json::object());
  send("POST", "/api/templates", {{"templates", {{" ra-1 ", {" satu ", "", 2, "dua"}}}}});
  send("POST", "/api/templates", {{"templates", {{"ra-2", {"tiga"}}, {"ra-3", json::array()}}}});
  // Neither a member of another type nor a body without it changes anything.
  send("POST", "/api/templates", {{"templates", {"ra-1"}}});
  send("POST", "/api/templates", {{"lain", 1}});
  send("POST", "/api/templates", json::array());
  EXPECT_EQ(get("/api/templates")["templates"],
            (json{{"ra-1", {"satu", "dua"}}, {"ra-2", {"tiga"}}, {"ra-3", json::array()}}));

  exec("DELETE FROM accounts");
  for (json answer : {get("/api/templates", 500),
                      send("POST", "/api/templates", {{"templates", json::object()}}, 500)})
    EXPECT_EQ(answer["error"], "Tidak ada akun tersimpan.");
}

TEST_F(DailyRoutes, PlanBoundsAreCheckedBeforeAnyRead) {
  json dates = json::array();
  for (int i = 0; i < 401; ++i) dates.push_back("2025-01-01");
  json answer = send("POST", "/api/daily/plan",
                     {{"skpId", "skp-1"}, {"periode", "skp1-2025-3"}, {"targetDates", dates}}, 400);
  EXPECT_EQ(answer["error"], kTooManyDates);
}

TEST_F(DailyRoutes, APushWithoutRowsEndsAtOnceAndSavesNoBatch) {
  json started =
      send("POST", "/api/daily/push", {{"rows", {{{"selected", false}}}}, {"periode", "2026-3-h"}});
  testing::wait_for_job_threads();
  json job = get("/api/jobs/status?id=" + started["jobId"].get<std::string>())["job"];
  EXPECT_EQ(job["type"], "daily_push");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 0);
  EXPECT_EQ(get("/api/batches")["batches"], json::array());

  exec("DELETE FROM accounts");
  EXPECT_EQ(send("POST", "/api/daily/push", json::object(), 500)["error"],
            "Tidak ada akun tersimpan.");
}

}  // namespace
}  // namespace sembrani::daily
