#include "support/planner_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "db/settings.h"
#include "fakes/chromium.h"
#include "support/helpers.h"

namespace sembrani::testing {

namespace {

constexpr const char* kToken = "token-planners";

}  // namespace

std::vector<std::chrono::milliseconds> RecordedPauses::list() {
  std::lock_guard lock(mu);
  return seen;
}

PlannerApp::PlannerApp(Clock clock, const std::function<void(BuiltinSettings&)>& settings)
    : model(fakes::EkinerjaModel::fixture("pegawai.json")) {
  model.install(fake);
  fake.accept_token(kToken);
  BuiltinSettings s = test_settings();
  s.ekinerja_origin = fake.origin();
  s.gemini_origin = gemini.origin();
  if (settings) settings(s);
  auto p = pauses;
  Sleeper sleeper = [p](std::chrono::milliseconds d) {
    std::function<void(std::size_t)> act;
    std::size_t n = 0;
    {
      std::lock_guard lock(p->mu);
      p->seen.push_back(d);
      n = p->seen.size();
      act = p->at_pause;
    }
    if (act) act(n);
  };
  app = std::make_unique<TestApp>(std::move(s), std::move(clock), std::move(sleeper));
  auto account = db::resolve_active_account(app->state().storage);
  if (!account) throw std::runtime_error(account.error().message);
  account_id = account->id;
  port = fakes::unused_port();
  auto done = app->state().storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE accounts SET cdp_port = ?1 WHERE id = ?2");
    q.bind(1, port);
    q.bind(2, account_id);
    q.exec();
  });
  if (!done) throw std::runtime_error(done.error());
  cdp::token_cache_put(app->state().cdp.tokens, port, kToken, std::nullopt, std::nullopt);
}

json planner_fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(SEMBRANI_TESTS_DIR) / "planners" / "fixtures" / name);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

PlannerApp::~PlannerApp() {
  wait_for_job_threads();
}

ApiAnswer PlannerApp::call(const std::string& method, const std::string& path,
                           const std::optional<json>& body) const {
  return call_api(*app, method, path, body);
}

void PlannerApp::set_gemini_key(const std::string& key) {
  auto done = db::set_global_setting(app->state().storage, db::kGeminiKeySetting, key);
  if (!done) throw std::runtime_error(done.error());
}

json PlannerApp::wait_job(const std::string& job_id) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    auto status = call("GET", "/api/jobs/status?id=" + job_id);
    const json& job = status.body.is_object() ? status.body["job"] : json();
    if (job.is_object() && job.value("status", "") != "running") {
      wait_for_job_threads();
      return job;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the job " << job_id << " did not end within 30 s";
  return nullptr;
}

void PlannerApp::cancel_job(const std::string& job_id) const {
  auto done = call("POST", "/api/jobs/cancel", json{{"id", job_id}});
  EXPECT_EQ(done.status, 200) << done.text;
}

std::vector<std::string> PlannerApp::sent() const {
  std::vector<std::string> out;
  for (const auto& r : fake.api_requests()) out.push_back(r.method + " " + r.target);
  return out;
}

std::vector<json> PlannerApp::bodies(const std::string& method, const std::string& path) const {
  std::vector<json> out;
  std::string wanted = path.starts_with('/') ? path.substr(1) : path;
  for (const auto& r : fake.api_requests())
    if (r.method == method && r.path() == wanted)
      out.push_back(parse_json(r.body).value_or(json(nullptr)));
  return out;
}

}  // namespace sembrani::testing
