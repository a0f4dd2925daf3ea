// POST /api/daily/plan over real HTTP against the fake e-Kinerja service. No browser: the
// account's DevTools port has nothing listening, so the runner sends both reads directly with the
// cached token. Templates, classification and the holiday override come from the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/routes.h"
#include "cdp/token_cache.h"
#include "daily/plan_route.h"
#include "daily/planner.h"
#include "db/accounts.h"
#include "fakes/ekinerja_fake.h"
#include "support/test_app.h"

namespace sembrani::daily {
namespace {

using fakes::Answer;
using fakes::FakeEkinerja;
using testing::TestApp;

constexpr const char* kToken = "token-plan";
constexpr const char* kRenaksiPath = "api/skp/skp 1/penilaian/skp1-2025-3/rencana_aksi";

BuiltinSettings settings_for(const FakeEkinerja& fake) {
  auto s = testing::test_settings();
  s.ekinerja_origin = fake.origin();
  return s;
}

testing::TestRoutes routes_with_plan(std::vector<std::string>* template_reads) {
  PlanRouteDeps deps{
      [template_reads](const db::Storage&, const std::string& account_id) {
        template_reads->push_back(account_id);
        return json{{"ra-1", {"Kalimat dari template"}}};
      },
      [](std::string_view, std::string_view, std::string_view, std::string_view, bool) {
        return generator::SentenceProfile{false, 7, 19};
      },
      [](const HolidayOverride&) {
        return std::map<std::string, std::string>{{"2025-08-20", "Libur Daerah"}};
      },
  };
  return [deps](app::AppState& state) {
    auto routes = app::route_table(state);
    DailyContext ctx{state.storage, state.cdp, state.clock, state.holidays, state.job_env()};
    routes.insert(routes.begin(),
                  {http::Method::Post, "/api/daily/plan", [deps, ctx](const http::Request& r) {
                     return handle_daily_plan_with(ctx, r, deps);
                   }});
    return routes;
  };
}

const json kRenaksi = {
    {"rencana_aksi",
     {{{"rhk_id", "rhk-1"},
       {"rhk", "RHK satu"},
       {"rencana_aksi",
        {{{"id", "ra-1"}, {"deskripsi", "Rekap"}}, {{"id", "ra-2"}, {"deskripsi", "Arsip"}}}}}}}};

class PlanRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    auto account = db::resolve_active_account(app.state().storage);
    ASSERT_TRUE(account) << account.error().message;
    account_id = account->id;
    fake.accept_token(kToken);
    cdp::token_cache_put(app.state().cdp.tokens, account->cdp_port, kToken, std::nullopt,
                         std::nullopt);
    fake.script("GET", kRenaksiPath, {Answer::envelope(kRenaksi)});
    fake.script("GET", "api/daily_activity",
                {Answer::envelope({{"activities", {{{"date", "2025-08-21"}}}}})});
  }
  void exec(const std::string& sql) {
    auto r = app.state().storage.with([&](SQLite::Database& db) { db.exec(sql); });
    ASSERT_TRUE(r) << r.error();
  }
  json post(const json& body, long want_status = 200) {
    auto res = app.post_json("/api/daily/plan", body);
    EXPECT_EQ(res.status, want_status) << res.body;
    return parse_json(res.body).value_or(json());
  }

  FakeEkinerja fake;
  std::vector<std::string> template_reads;
  TestApp app{settings_for(fake), Clock{}, real_sleeper(), routes_with_plan(&template_reads)};
  std::string account_id;
};

const json kWeek = {{"skpId", "skp 1"},
                    {"periode", "skp1-2025-3"},
                    {"startDate", "2025-08-18"},
                    {"endDate", "2025-08-22"}};

TEST_F(PlanRoute, PlansFromBothReadsWithTheAccountsLeaveDates) {
  exec(R"(UPDATE accounts SET custom_holidays_json = '["2025-08-19"]',
          profile_json = '{"jabatan":"Staf","is_kadis":true}')");
  json answer = post(kWeek);
  ASSERT_EQ(answer["ok"], true) << answer;
  const json& plan = answer["plan"];
  std::vector<std::string> status;
  for (const auto& e : plan["calendar"]) status.push_back(e["status"]);
  // 19: the account's leave day; 20: the override; 21: filled on e-Kinerja.
  EXPECT_EQ(status,
            (std::vector<std::string>{"planned", "holiday", "holiday", "filled", "planned"}));
  EXPECT_EQ(plan["skipped"][1]["reason"], "Libur Daerah");
  ASSERT_EQ(plan["rows"].size(), 6u);
  EXPECT_EQ(plan["rows"][0]["kegiatan"], "Kalimat dari template");
  EXPECT_EQ(plan["rows"][0]["periode_id"], "2025-3");
  EXPECT_EQ(template_reads, (std::vector<std::string>{account_id}));

  // The reads as the service received them: the whole key in the path, the id in the query.
  auto requests = fake.api_requests();
  ASSERT_EQ(requests.size(), 2u);
  bool saw_daily = false;
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.body, "");
    if (r.segments.size() == 2 && r.segments[1] == "daily_activity") {
      saw_daily = true;
      EXPECT_EQ(r.query, "periode_id=2025-3&skp_id=skp%201");
    } else {
      EXPECT_EQ(r.target, "/api/skp/skp%201/penilaian/skp1-2025-3/rencana_aksi");
    }
  }
  EXPECT_TRUE(saw_daily);

  // The page's own list of leave dates, empty, wins over the account's.
  json body = kWeek;
  body["customHolidays"] = json::array();
  json again = post(body);
  EXPECT_EQ(again["plan"]["calendar"][1]["status"], "planned");
}

TEST_F(PlanRoute, RefusesBeyondTheBoundsBeforeAskingEkinerja) {
  json dates = json::array();
  for (int i = 0; i < 401; ++i) dates.push_back("2025-08-18");
  json body = kWeek;
  body["targetDates"] = dates;
  EXPECT_EQ(post(body, 400), (json{{"ok", false}, {"error", kTooManyDates}}));
  EXPECT_TRUE(fake.api_requests().empty());
}

TEST_F(PlanRoute, AnswersTheFailuresOfReadsAndSelection) {
  // An empty selection result: 400 with the planner's message.
  json body = kWeek;
  body["selectedRenaksiIds"] = {"nope"};
  EXPECT_EQ(post(body, 400), (json{{"ok", false}, {"error", kNoRenaksi}}));

  // The service refuses the action-plan read: 400 with the runner's message, as every failure
  // of the planner.
  fake.script("GET", kRenaksiPath,
              {Answer::json(200, {{"success", false}, {"message", "Periode tidak ditemukan"}})});
  json refused = post(kWeek, 400);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused["error"].get<std::string>().find("Periode tidak ditemukan"), std::string::npos)
      << refused;

  // No account at all: 500 with the storage's message.
  exec("DELETE FROM accounts");
  EXPECT_EQ(post(kWeek, 500), (json{{"ok", false}, {"error", db::kNoAccounts}}));
}

// Which failure the plan answers with, the reads' order fixed by the test: the daily-activity
// read runs at once (before the action plans) or only when its result is asked for (after).
TEST(PlanSources, TheFailureThatCameFirstIsTheOneReported) {
  using Read = std::function<cdp::KinerjaResult<json>()>;
  const ReadBeside before = [](Read read) {
    std::promise<cdp::KinerjaResult<json>> done;
    done.set_value(read());
    return done.get_future();
  };
  const ReadBeside after = [](Read read) {
    return std::async(std::launch::deferred, std::move(read));
  };
  const cdp::KinerjaFailure renaksi_down{cdp::FailureKind::ServiceDown, 503, "rencana aksi"};
  const cdp::KinerjaFailure daily_down{cdp::FailureKind::Refused, 404, "kegiatan harian"};
  auto fails = [](cdp::KinerjaFailure f) -> Read { return [f] { return std::unexpected(f); }; };
  auto answers = [](json data) -> Read { return [data] { return data; }; };
  struct Case {
    const char* what;
    Read renaksi, activities;
    const ReadBeside& beside;
    std::optional<cdp::KinerjaFailure> want;
  };
  const std::vector<Case> cases = {
      {"both fail, the daily activities first", fails(renaksi_down), fails(daily_down), before,
       daily_down},
      {"both fail, the action plans first", fails(renaksi_down), fails(daily_down), after,
       renaksi_down},
      {"only the daily activities fail", answers(kRenaksi), fails(daily_down), after, daily_down},
      {"only the action plans fail", fails(renaksi_down), answers(json::object()), before,
       renaksi_down},
      {"both answer", answers(kRenaksi), answers(json{{"activities", json::array()}}), before,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = read_plan_sources({c.renaksi, c.activities}, c.beside);
    if (c.want) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), *c.want);
    } else {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(got->renaksi, kRenaksi);
    }
  }
}

}  // namespace
}  // namespace sembrani::daily
