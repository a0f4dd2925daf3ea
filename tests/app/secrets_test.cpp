// No access or refresh token ever leaves in the clear: the whole program (test entry point) is
// run against the fake page in headless Chromium and the fake single sign-on, renewal is
// switched on, the browser goes away, the program restarts and renews in the background; then
// every reply body, the program's standard error and every file of the data folder (the
// database and its journal included) are searched for the fakes' token texts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "db/storage.h"
#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "fakes/fake_tokens.h"
#include "fakes/sso_fake.h"
#include "support/child_process.h"
#include "support/test_app.h"

namespace sembrani::app {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TempDir;

std::string program(const std::string& name) {
  return std::string(SEMBRANI_TEST_BIN_DIR) + "/" + name;
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Program {
  Program(const std::filesystem::path& data, const fakes::FakeEkinerja& ek,
          const fakes::FakeSso& sso)
      : child({program("test_server"), "--data-dir", data.string(), "--ekinerja-origin",
               ek.origin(), "--ekinerja-domain", "127.0.0.1", "--sso-origin", sso.origin(),
               "--sso-host", "localhost"}) {
    port = child.wait_for_port();
  }
  HttpResponse send(const std::string& method, const std::string& path,
                    std::optional<std::string> body = std::nullopt) {
    HttpClient client(std::chrono::seconds(60));
    HttpRequest req;
    req.method = method;
    req.url = "http://127.0.0.1:" + std::to_string(port) + path;
    req.headers = {{"Host", "127.0.0.1:" + std::to_string(port)}};
    if (body) {
      req.headers.emplace_back("Content-Type", "application/json");
      req.body = body;
    }
    auto res = client.send(req);
    if (!res) throw std::runtime_error(res.error().message);
    return *res;
  }
  ChildProcess child;
  std::uint16_t port = 0;
};

TEST(Secrets, NoTokenTextInAnyReplyLogLineOrStoredFile) {
  fakes::FakeSso sso;
  fakes::FakeEkinerja ek;
  // Short access lifetimes, so the restarted program renews on its first tick.
  sso.set_lifetimes(100s, 1800s);
  auto session = sso.start_session(fakes::kFakeUsername);
  ek.set_page_token(session.access_token);
  ek.set_page_refresh_token(session.refresh_token);
  ek.accept_sso_tokens(true);
  auto browser = std::make_unique<fakes::Chromium>(ek.origin() + "/skp");

  TempDir dir;
  auto data = dir.path() / "data";
  {
    auto storage = db::init_storage(dir.path(), data, Clock{});
    ASSERT_TRUE(storage) << storage.error();
    ASSERT_TRUE(storage->with([&](SQLite::Database& db) {
      db.exec("UPDATE accounts SET cdp_port = " + std::to_string(browser->port()));
    }));
  }

  std::vector<std::string> bodies;
  std::string logs;
  {
    Program first(data, ek, sso);
    auto key = first.send("POST", "/api/settings", R"({"geminiApiKey": "AIzaLeakCheckKey-7Q2Z"})");
    ASSERT_EQ(key.status, 200) << key.body;
    bodies.push_back(key.body);
    auto on = first.send("POST", "/api/auth/bg-refresh/enable", "{}");
    ASSERT_EQ(on.status, 200) << on.body;
    bodies.push_back(on.body);
    for (const char* path : {"/api/status", "/api/accounts", "/api/settings", "/api/pegawai/detil",
                             "/api/profile-data/export", "/api/db/info"})
      bodies.push_back(first.send("GET", path).body);
    bodies.push_back(first.send("POST", "/api/connect", R"({"quiet": true})").body);
    first.child.stop();
    logs += first.child.stderr_text();
  }
  browser.reset();

  {
    Program second(data, ek, sso);
    // The first tick renews at once through the sign-on; wait (bounded) until the renewed token
    // is in use.
    bool renewed = false;
    for (int i = 0; i < 200 && !renewed; ++i) {
      auto accounts = json::parse(second.send("GET", "/api/accounts").body);
      renewed = !sso.issued().empty() && accounts["accounts"][0]["mode"] == "token";
      bodies.push_back(accounts.dump());
      if (!renewed) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(renewed) << second.child.stderr_text();
    for (const char* path : {"/api/status", "/api/accounts", "/api/settings", "/api/pegawai/detil"})
      bodies.push_back(second.send("GET", path).body);
    bodies.push_back(second.send("POST", "/api/connect", "{}").body);
    second.child.stop();
    logs += second.child.stderr_text();
  }

  std::vector<std::string> secrets = {session.access_token, session.refresh_token};
  for (const auto& t : sso.issued()) {
    secrets.push_back(t.access_token);
    secrets.push_back(t.refresh_token);
  }
  ASSERT_GE(secrets.size(), 4u);
  secrets.push_back("AIzaLeakCheckKey");  // the AI key, shown only masked
  // The signature part alone also counts: a token cut in two must not leak either half.
  std::vector<std::string> needles;
  for (const auto& s : secrets) {
    needles.push_back(s);
    if (s.find('.') != std::string::npos) needles.push_back(s.substr(s.rfind('.') + 1));
  }

  std::vector<std::pair<std::string, std::string>> haystacks;
  for (size_t i = 0; i < bodies.size(); ++i)
    haystacks.emplace_back("reply " + std::to_string(i), bodies[i]);
  haystacks.emplace_back("standard error", logs);
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (!entry.is_regular_file()) continue;
    haystacks.emplace_back(entry.path().string(), read_all(entry.path()));
    ++files;
  }
  EXPECT_GE(files, 2u);  // at least the database and the key
  for (const auto& [where, text] : haystacks)
    for (const auto& needle : needles)
      EXPECT_EQ(text.find(needle), std::string::npos) << "token text in " << where;
}

}  // namespace
}  // namespace sembrani::app
