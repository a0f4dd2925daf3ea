#include "support/program_realm.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <thread>

#include "util/http_client.h"

namespace sembrani::testing {

namespace {

using namespace std::chrono_literals;

void collect_ids(const json& value, std::set<std::string>& out) {
  if (value.is_object()) {
    if (auto it = value.find("id"); it != value.end() && it->is_string())
      out.insert(it->get<std::string>());
    for (const auto& [key, member] : value.items()) collect_ids(member, out);
  } else if (value.is_array()) {
    for (const auto& element : value) collect_ids(element, out);
  }
}

}  // namespace

BrowserRealm::BrowserRealm()
    : model(fakes::EkinerjaModel::fixture("pegawai.json")),
      browser(fake.origin() + "/skp"),
      initial_ids(store_ids(model.store())) {
  model.install(fake);
}

std::vector<std::string> BrowserRealm::program_flags() const {
  return {"--ekinerja-origin", fake.origin(), "--cdp-port", std::to_string(browser.port())};
}

std::set<std::string> BrowserRealm::created_ids() const {
  std::set<std::string> out;
  for (const auto& id : store_ids(model.store()))
    if (!initial_ids.contains(id)) out.insert(id);
  return out;
}

fakes::Answer BrowserRealm::never_answered() {
  fakes::Answer answer = fakes::Answer::json(503, {{"success", false}, {"message", "held"}});
  answer.delay = std::chrono::minutes(10);  // cut short when the fake goes
  return answer;
}

std::set<std::string> store_ids(const json& store) {
  std::set<std::string> out;
  collect_ids(store, out);
  return out;
}

ProgramProcess::ProgramProcess(const std::filesystem::path& data_dir, const BrowserRealm& realm) {
  std::vector<std::string> argv = {std::string(SEMBRANI_TEST_BIN_DIR) + "/test_server",
                                   "--data-dir", data_dir.string()};
  for (auto& flag : realm.program_flags()) argv.push_back(flag);
  process_ = std::make_unique<ChildProcess>(argv);
  port_ = process_->wait_for_port();
}

json daily_push_body(int rows) {
  json list = json::array();
  for (int i = 0; i < rows; ++i)
    list.push_back({{"skp_id", "skp-2026"},
                    {"periode_id", "3-h"},
                    {"renaksi_id", "ra-31"},
                    {"renaksi_organisasi_id", nullptr},
                    {"bagian", "individu"},
                    {"date", "2026-07-08"},
                    {"start", fmt::format("{:02}:00", 7 + i)},
                    {"end", fmt::format("{:02}:30", 7 + i)},
                    {"kegiatan", fmt::format("Kegiatan {}", i)},
                    {"selected", true}});
  return {{"rows", list}, {"periode", "2026-3-h"}, {"delayMs", 220}};
}

ApiAnswer local_call(std::uint16_t port, const std::string& method, const std::string& path,
                     const std::optional<json>& body) {
  HttpClient client(std::chrono::seconds(30));
  HttpRequest req;
  req.method = method;
  req.url = "http://127.0.0.1:" + std::to_string(port) + path;
  if (body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = dump_compact(*body);
  }
  ApiAnswer out;
  auto res = client.send(req);
  if (!res) {
    ADD_FAILURE() << method << " " << path << ": no answer";
    return out;
  }
  out.status = res->status;
  out.text = res->body;
  out.body = parse_json(res->body).value_or(json(nullptr));
  return out;
}

bool eventually(const std::function<bool()>& done, const std::string& what,
                std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "timed out waiting for " << what;
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

json wait_local_job(std::uint16_t port, const std::string& job_id) {
  json job;
  eventually(
      [&] {
        job = local_call(port, "GET", "/api/jobs/status?id=" + job_id).body["job"];
        return job.is_object() && job["status"] != "running";
      },
      "the end of job " + job_id);
  return job;
}

void kill_now(ChildProcess& process) {
  ASSERT_EQ(::kill(process.pid(), SIGKILL), 0);
  EXPECT_EQ(process.wait(10s), 128 + SIGKILL);
}

std::set<std::string> history_ids(const std::filesystem::path& data_dir) {
  std::set<std::string> out;
  SQLite::Database db((data_dir / "sembrani.db").string(), SQLite::OPEN_READONLY);
  SQLite::Statement q(db, "SELECT records_json FROM batches");
  while (q.executeStep()) {
    auto records = parse_json(q.getColumn(0).getString());
    if (!records || !records->is_array()) {
      ADD_FAILURE() << "a batch whose records cannot be read";
      continue;
    }
    for (const auto& r : *records)
      if (auto id = text_of(r, "id")) out.insert(*id);
  }
  return out;
}

void expect_history_holds_what_exists_and_undoes_it(const BrowserRealm& realm,
                                                    const std::filesystem::path& data_dir,
                                                    std::size_t at_least) {
  ProgramProcess again(data_dir, realm);
  const std::set<std::string> created = realm.created_ids();
  EXPECT_GE(created.size(), at_least);
  EXPECT_EQ(history_ids(data_dir), created);

  // The page's view of it: every batch still holding records is offered for undo.
  json listed = local_call(again.port(), "GET", "/api/batches").body["batches"];
  ASSERT_TRUE(listed.is_array());
  std::size_t listed_records = 0;
  for (const auto& batch : listed) {
    if (batch["undone"] == true) continue;
    listed_records += batch["recordCount"].get<std::size_t>();
    auto started = local_call(again.port(), "POST", "/api/batches/undo", json{{"id", batch["id"]}});
    ASSERT_EQ(started.status, 200) << started.text;
    json job = wait_local_job(again.port(), started.body["jobId"]);
    EXPECT_EQ(job["status"], "done") << job.dump();
    EXPECT_EQ(job["failCount"], 0) << job.dump();
  }
  EXPECT_EQ(listed_records, created.size());
  EXPECT_TRUE(realm.created_ids().empty());
  EXPECT_TRUE(history_ids(data_dir).empty());
  for (const auto& batch : local_call(again.port(), "GET", "/api/batches").body["batches"])
    EXPECT_EQ(batch["undone"], true) << batch.dump();
}

}  // namespace sembrani::testing
