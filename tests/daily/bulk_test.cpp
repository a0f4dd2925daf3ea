// Deleting and re-mapping daily activities over real HTTP against the fake e-Kinerja service's
// model of one employee: one at a time and as bulk jobs. The direct road (cached token); the
// page road runs the same calls through the runner (tests/cdp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daily/bulk.h"
#include "daily/records.h"
#include "support/ekinerja_app.h"
#include "support/helpers.h"

namespace sembrani::daily {
namespace {

using testing::EkinerjaApp;

class DailyRemoval : public ::testing::Test {
 protected:
  ~DailyRemoval() override { testing::wait_for_job_threads(); }

  // Starts a bulk job, waits for it and gives its status record.
  json run_job(const std::string& path, const json& body) {
    auto res = e.call("POST", path, body);
    EXPECT_EQ(res.status, 200) << res.text;
    testing::wait_for_job_threads();
    auto status = e.call("GET", "/api/jobs/status?id=" + res.body["jobId"].get<std::string>());
    return status.body["job"];
  }

  // The requests the fake received under /api/daily_activity, as "METHOD target body".
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& r : e.fake.api_requests())
      if (r.method != "GET") out.push_back(r.method + " " + r.target + " " + r.body);
    return out;
  }

  static std::vector<std::string> log_lines(const json& job) {
    std::vector<std::string> out;
    for (const auto& l : job["logs"])
      out.push_back(l["level"].get<std::string>() + " " + l["message"].get<std::string>());
    return out;
  }

  EkinerjaApp e;
};

TEST_F(DailyRemoval, OneActivityDeletedAndRemapped) {
  auto res = e.call("DELETE", "/api/daily", json{{"id", "da-1"}});
  EXPECT_EQ(res.status, 200) << res.text;
  EXPECT_TRUE(e.model.activity("da-1").is_null());

  // An id holding "/" and other reserved characters stays one path segment.
  res = e.call("DELETE", "/api/daily", json{{"id", "da/é ?&"}});
  EXPECT_EQ(res.status, 200) << res.text;
  EXPECT_TRUE(e.model.activity("da/é ?&").is_null());

  res = e.call("PUT", "/api/daily/petakan", json{{"id", "da-2"}, {"renaksi_organisasi_id", 31}});
  EXPECT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["data"]["renaksi_organisasi_id"], 31);
  EXPECT_TRUE(e.model.activity("da-2")["renaksi_id"].is_null());

  EXPECT_EQ(
      writes(),
      (std::vector<std::string>{
          "DELETE /api/daily_activity/da-1 {}",
          "DELETE /api/daily_activity/da%2F%C3%A9%20%3F%26 {}",
          R"(PUT /api/daily_activity/da-2/petakan {"renaksi_id":null,"renaksi_organisasi_id":31})",
      }));

  // A second delete of the same activity: the service's refusal, as 502.
  res = e.call("DELETE", "/api/daily", json{{"id", "da-1"}});
  EXPECT_EQ(res.status, 502) << res.text;
  EXPECT_EQ(res.body["ok"], false);
}

TEST_F(DailyRemoval, AnEmptyIdIsRefusedAndNeverSent) {
  for (const char* method : {"DELETE", "PUT"})
    for (const json& body : {json::object(), json{{"id", ""}}, json{{"id", 5}}}) {
      auto res =
          e.call(method, std::string("/api/daily") + (method[0] == 'P' ? "/petakan" : ""), body);
      // Refused before anything is sent, and answered as a failed call is: 502.
      EXPECT_EQ(res.status, 502) << method << " " << body;
      EXPECT_EQ(res.body["error"], kActivityIdRequired);
    }
  EXPECT_TRUE(writes().empty());
}

TEST_F(DailyRemoval, BulkRoutesRefuseWhenNoTextIdIsGiven) {
  struct Case {
    const char* path;
    json body;
    const char* message;
  };
  const Case cases[] = {
      {"/api/daily/bulk-delete", json::object(), kBulkDeleteNoIds},
      {"/api/daily/bulk-delete", {{"ids", json::array()}}, kBulkDeleteNoIds},
      {"/api/daily/bulk-delete", {{"ids", {5, 6}}}, kBulkDeleteNoIds},
      {"/api/daily/bulk-delete", {{"ids", "da-1"}}, kBulkDeleteNoIds},
      {"/api/daily/bulk-petakan", {{"ids", {nullptr}}}, kBulkPetakanNoIds},
  };
  for (const auto& c : cases) {
    auto res = e.call("POST", c.path, c.body);
    EXPECT_EQ(res.status, 400) << c.path << " " << c.body;
    EXPECT_EQ(res.body["error"], c.message);
  }
  EXPECT_TRUE(writes().empty());
}

TEST_F(DailyRemoval, BulkDeleteSendsTextIdsAndNeverAnEmptyOne) {
  json job = run_job("/api/daily/bulk-delete", {{"ids", {5, "da-1", "", "da-3"}}});
  EXPECT_EQ(job["type"], "daily_bulk_delete");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 3);
  EXPECT_EQ(job["okCount"], 2);
  EXPECT_EQ(job["failCount"], 1);
  EXPECT_EQ(log_lines(job), (std::vector<std::string>{std::string("ok ") + kBulkDeleted,
                                                      std::string("err ") + kBulkEmptyId,
                                                      std::string("ok ") + kBulkDeleted}));
  EXPECT_EQ(writes(), (std::vector<std::string>{"DELETE /api/daily_activity/da-1 {}",
                                                "DELETE /api/daily_activity/da-3 {}"}));
  EXPECT_TRUE(e.model.activity("da-3").is_null());
  EXPECT_FALSE(e.model.activity("da-2").is_null());
}

TEST_F(DailyRemoval, BulkJobsStopOnlyOnThreeFailuresBeforeAnySuccess) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    const char* status;
    int done, ok, sent;
  };
  const Case cases[] = {
      {"three at the start", {"x1", "x2", "x3", "da-1"}, "cancelled", 3, 0, 3},
      {"three empty ids at the start", {"", "", "", "da-1"}, "cancelled", 3, 0, 0},
      {"failure, failure, success, then three",
       {"x1", "x2", "da-2", "x3", "x4", "x5"},
       "done",
       6,
       1,
       6},
  };
  for (const auto& c : cases) {
    std::size_t before = writes().size();
    json job = run_job("/api/daily/bulk-delete", {{"ids", c.ids}});
    EXPECT_EQ(job["status"], c.status) << c.name;
    EXPECT_EQ(job["done"], c.done) << c.name;
    EXPECT_EQ(job["okCount"], c.ok) << c.name;
    EXPECT_EQ(int(writes().size() - before), c.sent) << c.name;
    auto lines = log_lines(job);
    bool stopped = std::string(c.status) == "cancelled";
    EXPECT_EQ(!lines.empty() && lines.back() == std::string("warn ") + kBulkEarlyStop, stopped)
        << c.name;
  }
  EXPECT_FALSE(e.model.activity("da-1").is_null());  // after the stop: never reached
}

TEST_F(DailyRemoval, BulkRemapSendsTheSameMappingForEveryId) {
  json job = run_job("/api/daily/bulk-petakan", {{"ids", {"da-1", "da-2"}}});
  EXPECT_EQ(job["type"], "daily_bulk_petakan");
  EXPECT_EQ(job["okCount"], 2);
  EXPECT_EQ(log_lines(job).front(), std::string("ok ") + kBulkMapped);
  job = run_job("/api/daily/bulk-petakan",
                {{"ids", {"da-3"}}, {"renaksi_id", nullptr}, {"renaksi_organisasi_id", "ra-org"}});
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(
      writes(),
      (std::vector<std::string>{
          R"(PUT /api/daily_activity/da-1/petakan {"renaksi_id":null,"renaksi_organisasi_id":null})",
          R"(PUT /api/daily_activity/da-2/petakan {"renaksi_id":null,"renaksi_organisasi_id":null})",
          R"(PUT /api/daily_activity/da-3/petakan {"renaksi_id":null,"renaksi_organisasi_id":"ra-org"})",
      }));
  EXPECT_EQ(e.model.activity("da-3")["renaksi_organisasi_id"], "ra-org");
}

TEST(BulkIds, TheFirstThousandTexts) {
  json ids = json::array();
  ids.push_back(7);
  for (int i = 0; i < 1500; ++i) ids.push_back("id-" + std::to_string(i));
  auto got = bulk_ids({{"ids", ids}});
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got.front(), "id-0");
  EXPECT_EQ(got.back(), "id-999");
}

TEST_F(DailyRemoval, ABulkJobOfManyIdsCountsTheFirstThousand) {
  json ids = json::array();
  for (int i = 0; i < 1500; ++i) ids.push_back("x-" + std::to_string(i));
  json job = run_job("/api/daily/bulk-delete", {{"ids", ids}});
  EXPECT_EQ(job["total"], 1000);
  EXPECT_EQ(job["done"], 3);  // the early stop
}

}  // namespace
}  // namespace sembrani::daily
