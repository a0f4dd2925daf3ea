// The daily road end to end on the page road: a plan made from the account's templates and the
// holiday override, its push (every creation a fetch in headless Chromium on the fake's signed-in
// page, against the model of one employee), the batch it leaves, and the undo of that batch.
// Pauses go through a recording sleeper, so nothing waits.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cdp/token_cache.h"
#include "daily/push.h"
#include "db/accounts.h"
#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "fakes/ekinerja_model.h"
#include "support/helpers.h"
#include "support/test_app.h"

namespace sembrani::daily {
namespace {

constexpr const char* kToken = "token-push";
constexpr const char* kSkp = "skp-2026";
constexpr const char* kPeriod = "2026-3-h";  // its id, "3-h", holds a hyphen of its own

BuiltinSettings settings_for(const fakes::FakeEkinerja& fake) {
  auto s = testing::test_settings();
  s.ekinerja_origin = fake.origin();
  return s;
}

class PushPageRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    model.install(fake);
    fake.accept_token(kToken);
    auto& state = app.state();
    auto account = db::resolve_active_account(state.storage);
    ASSERT_TRUE(account) << account.error().message;
    auto moved = state.storage.with([&](SQLite::Database& db) {
      SQLite::Statement q(db, "UPDATE accounts SET cdp_port = ?1 WHERE id = ?2");
      q.bind(1, std::int64_t(browser.port()));
      q.bind(2, account->id);
      q.exec();
    });
    ASSERT_TRUE(moved) << moved.error();
    cdp::token_cache_put(state.cdp.tokens, browser.port(), kToken, std::nullopt, std::nullopt);
  }
  void TearDown() override { testing::wait_for_job_threads(); }

  json call(const std::string& method, const std::string& path, const json& body = nullptr) {
    auto res = body.is_null() ? app.get(path)
                              : app.send(method, path, dump_compact(body),
                                         {{"Content-Type", "application/json"}});
    EXPECT_EQ(res.status, 200) << method << " " << path << ": " << res.body;
    return parse_json(res.body).value_or(json(nullptr));
  }
  json finished_job(const json& started) {
    testing::wait_for_job_threads();
    return call("GET", "/api/jobs/status?id=" + started["jobId"].get<std::string>())["job"];
  }
  std::vector<std::int64_t> take_pauses() {
    std::lock_guard lock(mu);
    return std::exchange(pauses, {});
  }
  std::vector<fakes::RecordedRequest> received(const std::string& method,
                                               const std::string& path) const {
    std::vector<fakes::RecordedRequest> out;
    for (auto& r : fake.api_requests())
      if (r.method == method && r.path() == path) out.push_back(r);
    return out;
  }
  std::set<std::string> activity_ids() const {
    std::set<std::string> ids;
    const json store = model.store();
    for (const auto& a : store["daily"]) ids.insert(a["id"].get<std::string>());
    return ids;
  }

  fakes::EkinerjaModel model{fakes::EkinerjaModel::fixture("pegawai.json")};
  fakes::FakeEkinerja fake;
  std::mutex mu;
  std::vector<std::int64_t> pauses;
  testing::TestApp app{settings_for(fake), Clock{}, [this](std::chrono::milliseconds d) {
                         std::lock_guard lock(mu);
                         pauses.push_back(d.count());
                       }};
  fakes::Chromium browser{fake.origin() + "/skp"};
};

TEST_F(PushPageRoad, PlanPushBatchUndoAndTheEarlyStop) {
  const std::set<std::string> before = activity_ids();
  call("POST", "/api/templates",
       {{"templates", {{"ra-31", {"Menyusun modul ajar dari template", "Merevisi modul ajar"}}}}});
  app.state().holidays.with([](daily::HolidayMap& h) { h = {{"2026-07-09", "Libur Daerah"}}; });

  json plan = call("POST", "/api/daily/plan",
                   {{"skpId", kSkp},
                    {"periode", kPeriod},
                    {"targetDates", {"2026-07-08", "2026-07-09", "2026-07-10"}},
                    {"slotPreset", "sukabumi"}})["plan"];
  const json& rows = plan["rows"];
  ASSERT_EQ(rows.size(), 6u) << plan.dump();  // the override's day off is left out
  std::set<std::string> dates;
  for (const auto& row : rows) {
    dates.insert(row["date"].get<std::string>());
    EXPECT_EQ(row["periode_id"], "3-h");
  }
  EXPECT_EQ(dates, (std::set<std::string>{"2026-07-08", "2026-07-10"}));
  EXPECT_EQ(rows[0]["kegiatan"], "Menyusun modul ajar dari template");

  json job = finished_job(call("POST", "/api/daily/push",
                               {{"skpId", kSkp},
                                {"periode", kPeriod},
                                {"rows", rows},
                                {"delayMs", 220},
                                {"autoHitungRealisasi", true}}));
  EXPECT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(job["createdCount"], 6);

  // What the fake received is the body the row makes, member for member.
  auto posts = received("POST", "api/daily_activity");
  ASSERT_EQ(posts.size(), 6u);
  for (std::size_t i = 0; i < posts.size(); ++i) {
    json sent = json::parse(posts[i].body);
    EXPECT_EQ(sent, push_activity_body(rows[i]).value()) << i;
    EXPECT_EQ(sent["periode_id"], "3-h");
    EXPECT_TRUE(sent["satuan_activity"].is_null());  // a trajectory plan
  }
  EXPECT_EQ(received("POST", "api/daily_activity/renaksi/individu/ra-31/hitung_realisasi").size(),
            1u);
  auto taken = take_pauses();
  ASSERT_EQ(taken.size(), 7u);  // one after each row, one after the recalculation
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_GE(taken[i], 260);
    EXPECT_LE(taken[i], 580);
  }
  EXPECT_GE(taken[6], 220);
  EXPECT_LE(taken[6], 460);

  json batches = call("GET", "/api/batches")["batches"];
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]["label"], "Kirim 6 Kegiatan Harian (3-h)");
  EXPECT_EQ(batches[0]["recordCount"], 6);
  std::set<std::string> pushed;
  for (const auto& id : activity_ids())
    if (!before.contains(id)) pushed.insert(id);
  EXPECT_EQ(pushed.size(), 6u);

  json undo = finished_job(call("POST", "/api/batches/undo", {{"id", batches[0]["id"]}}));
  EXPECT_EQ(undo["okCount"], 6);
  EXPECT_EQ(activity_ids(), before);  // exactly the pushed records are gone
  std::size_t delete_count = 0;
  for (const auto& r : fake.api_requests())
    if (r.method == "DELETE") {
      ++delete_count;
      EXPECT_TRUE(pushed.contains(r.segments.back())) << r.target;
    }
  EXPECT_EQ(delete_count, 6u);

  // Three refusals at the start: the job stops itself and leaves no batch.
  model.fault("POST", "api/daily_activity",
              std::vector<fakes::Answer>(
                  3, fakes::Answer::json(500, {{"success", false}, {"message", "Gangguan"}})));
  take_pauses();
  job = finished_job(
      call("POST", "/api/daily/push", {{"periode", kPeriod}, {"rows", rows}, {"delayMs", 220}}));
  EXPECT_EQ(job["status"], "cancelled");
  EXPECT_EQ(job["done"], 3);
  EXPECT_EQ(job["failCount"], 3);
  EXPECT_EQ(job["logs"].back()["level"], "warn");
  EXPECT_EQ(job["logs"].back()["message"], kPushEarlyStop);
  EXPECT_EQ(take_pauses().size(), 2u);
  EXPECT_EQ(received("POST", "api/daily_activity").size(), 9u);
  EXPECT_EQ(call("GET", "/api/batches")["batches"].size(), 1u);
  EXPECT_EQ(activity_ids(), before);
}

}  // namespace
}  // namespace sembrani::daily
