// POST /api/launch-browser through the real server: the reuse probe against a running Chromium,
// and fresh starts of a stand-in "browser" script that records how it was started.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cdp/launch.h"
#include "db/accounts.h"
#include "fakes/chromium.h"
#include "fakes/devtools_fake.h"
#include "platform/platform.h"
#include "support/helpers.h"
#include "support/test_app.h"

namespace sembrani::cdp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::TestApp;

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// A "browser" that writes its arguments and pid beside itself, then sleeps as a harmless
// process whose descriptors the test can inspect.
class StandInBrowser {
 public:
  StandInBrowser() {
    exe_ = dir_.path() / "fake-browser";
    std::ofstream(exe_)
        << "#!/bin/sh\n"
           "d=$(dirname \"$0\")\n"
           "printf '%s\\n' \"$@\" > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/args\"\n"
           "echo $$ > \"$d/pid.tmp\" && mv \"$d/pid.tmp\" \"$d/pid\"\n"
           "exec sleep 60\n";
    fs::permissions(exe_, fs::perms::owner_all);
  }
  ~StandInBrowser() {
    if (auto p = pid()) ::kill(*p, SIGKILL);
  }

  const fs::path& exe() const { return exe_; }
  bool started() const { return fs::exists(dir_.path() / "pid"); }

  // Waits until the script has turned into the sleeping process.
  pid_t wait_running() {
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      if (auto p = pid()) {
        std::string comm = read_file("/proc/" + std::to_string(*p) + "/comm");
        if (comm == "sleep\n") return *p;
      }
      std::this_thread::sleep_for(20ms);
    }
    throw std::runtime_error("the stand-in browser did not start");
  }
  std::vector<std::string> args() const { return lines(read_file(dir_.path() / "args")); }

 private:
  std::optional<pid_t> pid() const {
    std::string text = read_file(dir_.path() / "pid");
    if (text.empty()) return std::nullopt;
    return static_cast<pid_t>(std::stol(text));
  }

  TempDir dir_;
  fs::path exe_;
};

void set_account_port(TestApp& app, std::uint16_t port) {
  auto done = app.state().storage.with([&](SQLite::Database& db) {
    db.exec("UPDATE accounts SET cdp_port = " + std::to_string(port));
  });
  ASSERT_TRUE(done.has_value()) << done.error();
}

json launch(TestApp& app, std::optional<json> body, int expected_status = 200) {
  auto res =
      body ? app.post_json("/api/launch-browser", *body) : app.send("POST", "/api/launch-browser");
  EXPECT_EQ(res.status, expected_status) << res.body;
  return json::parse(res.body);
}

BuiltinSettings settings_with(const fs::path& browser) {
  auto s = testing::test_settings();
  s.browser_path = browser;
  return s;
}

TEST(LaunchBrowser, ARunningBrowserOnThePortOpensANewTabInsteadOfAStart) {
  StandInBrowser stand_in;
  fakes::Chromium browser;
  TestApp app(settings_with(stand_in.exe()));
  set_account_port(app, browser.port());

  json reply = launch(app, std::nullopt);
  EXPECT_EQ(reply["launched"],
            (json{{"port", browser.port()}, {"reused", true}, {"mode", "new-tab"}}));
  EXPECT_EQ(reply["account"]["cdpPort"], browser.port());
  // The new tab's URL shows in the list once its navigation has started.
  bool opened = false;
  for (auto until = std::chrono::steady_clock::now() + 10s;
       !opened && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms))
    for (const auto& t : browser.pages())
      opened = opened || t.url == "https://kinerja.test.invalid/skp";
  EXPECT_TRUE(opened);
  EXPECT_FALSE(stand_in.started());
}

TEST(LaunchBrowser, StartsTheBrowserDetachedWithTheAccountsProfileAndPort) {
  StandInBrowser stand_in;
  fakes::FakeDevtools port_in_use;  // answers /json/new, but not with 2xx
  port_in_use.set_new_tab_status(404);
  TestApp app(settings_with(stand_in.exe()));
  set_account_port(app, port_in_use.port());
  // A descriptor of ours without close-on-exec: the started browser must not get it.
  int leak = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leak, 0);

  json reply = launch(app, std::nullopt);
  ::close(leak);
  auto account = db::resolve_active_account(app.state().storage);
  ASSERT_TRUE(account.has_value());
  EXPECT_EQ(reply["launched"], (json{{"port", port_in_use.port()},
                                     {"profileDir", account->profile_dir},
                                     {"browser", stand_in.exe().string()},
                                     {"mode", "window"}}));
  ASSERT_EQ(port_in_use.requests().size(), 1u);
  EXPECT_EQ(port_in_use.requests()[0].method, "PUT");
  EXPECT_EQ(port_in_use.requests()[0].target, "/json/new?https%3A%2F%2Fkinerja.test.invalid%2Fskp");

  pid_t pid = stand_in.wait_running();
  std::vector<std::string> expected = {
      "--remote-debugging-port=" + std::to_string(port_in_use.port()),
      "--user-data-dir=" + account->profile_dir, "--no-first-run", "--no-default-browser-check"};
  if (platform::running_as_root()) expected.push_back("--no-sandbox");
  for (const char* a :
       {"--new-window", "--window-size=1020,760", "https://kinerja.test.invalid/skp"})
    expected.push_back(a);
  EXPECT_EQ(stand_in.args(), expected);

  std::vector<std::string> fds;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    fds.push_back(e.path().filename().string() + " " + fs::read_symlink(e.path()).string());
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(fds, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));
  // Not our child: it never becomes a zombie of ours.
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  EXPECT_NE(parent, ::getpid());

  EXPECT_EQ(testing::file_mode(account->profile_dir), 0700u);
}

TEST(LaunchBrowser, BodyChoosesAccountAndModeOnlyWithTheRightTypes) {
  struct Case {
    const char* name;
    json body;
    bool remote_origin;
    std::vector<std::string> tail;  // the arguments after the fixed ones
  };
  std::vector<Case> cases = {
      {"app mode",
       {{"appMode", true}},
       false,
       {"--app=https://kinerja.test.invalid/skp", "--window-size=1020,760"}},
      {"app mode as text",
       {{"appMode", "true"}},
       false,
       {"--new-window", "--window-size=1020,760", "https://kinerja.test.invalid/skp"}},
      {"a numeric account id means the active account",
       {{"accountId", 5}},
       false,
       {"--new-window", "--window-size=1020,760", "https://kinerja.test.invalid/skp"}},
      {"a started browser opens the current origin",
       json::object(),
       true,
       {"--new-window", "--window-size=1020,760", "https://baru.test.invalid/skp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInBrowser stand_in;
    TestApp app(settings_with(stand_in.exe()));
    set_account_port(app, fakes::unused_port());
    if (c.remote_origin)
      app.state().remote.overrides.with(
          [](OriginOverrides& o) { o.base_origin = "https://baru.test.invalid"; });
    json reply = launch(app, c.body);
    stand_in.wait_running();
    auto args = stand_in.args();
    ASSERT_GE(args.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(args.end() - c.tail.size(), args.end()), c.tail);
    EXPECT_FALSE(reply["launched"].contains("reused"));
  }
}

TEST(LaunchBrowser, Failures) {
  StandInBrowser stand_in;
  {
    TestApp app(settings_with(stand_in.exe()));
    json reply = launch(app, json{{"accountId", "acc_missing"}}, 404);
    EXPECT_EQ(reply, (json{{"ok", false}, {"error", "Akun tidak ditemukan."}}));
    // An account that is there but cannot be read is no missing account: 500, its reason named.
    ASSERT_TRUE(app.state().storage.with(
        [](SQLite::Database& db) { db.exec("UPDATE accounts SET cdp_port = 'rusak'"); }));
    reply = launch(app, json{{"accountId", "acc_default"}}, 500);
    EXPECT_NE(reply["error"].get<std::string>().find("cdp_port"), std::string::npos) << reply;
  }
  {
    // The profile folder's parent is a file.
    TestApp app(settings_with(stand_in.exe()));
    set_account_port(app, fakes::unused_port());
    std::ofstream(app.data_dir() / "chrome-profile") << "x";
    json reply = launch(app, std::nullopt, 500);
    EXPECT_TRUE(
        reply["error"].get<std::string>().starts_with("Gagal membuat folder profil Chrome: "))
        << reply;
  }
  {
    // Executable, but not a program.
    TempDir dir;
    fs::path bogus = dir.path() / "not-a-program";
    std::ofstream(bogus) << "\x7f\x45\x4c\x46garbage";
    fs::permissions(bogus, fs::perms::owner_all);
    TestApp app(settings_with(bogus));
    set_account_port(app, fakes::unused_port());
    json reply = launch(app, std::nullopt, 500);
    EXPECT_TRUE(
        reply["error"].get<std::string>().starts_with("Gagal membuka jendela login Chrome: "))
        << reply;
  }
  EXPECT_FALSE(stand_in.started());
}

TEST(FindBrowserExe, ConfiguredPathThenTheUsualNamesInOrderOnPath) {
  TempDir a, b;
  auto make = [](const fs::path& file) {
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, fs::perms::owner_all);
    return file;
  };
  fs::path chromium = make(a.path() / "chromium");
  fs::path chrome = make(b.path() / "google-chrome");
  fs::path configured = make(b.path() / "my-browser");
  std::string path = a.path().string() + ":" + b.path().string();
  struct Case {
    const char* name;
    std::optional<fs::path> configured;
    std::optional<fs::path> expected;
  };
  std::vector<Case> cases = {
      {"a Chrome later on PATH wins over an earlier Chromium", std::nullopt, chrome},
      {"the configured browser first", configured, configured},
      {"a configured path that does not exist is passed over", a.path() / "missing", chrome},
  };
  // Relative entries and empty ones are passed over.
  auto env = platform::Environment::fixed({{"PATH", "bin::" + path}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = testing::test_settings();
    s.browser_path = c.configured;
    EXPECT_EQ(find_browser_exe(s, env), c.expected);
  }
  fs::remove(chrome);
  EXPECT_EQ(find_browser_exe(testing::test_settings(), env), chromium);
  EXPECT_EQ(find_browser_exe(testing::test_settings(), platform::Environment::fixed({})),
            std::nullopt);
}

TEST(LaunchBrowser, NoBrowserOnThePathNorConfigured) {
  TempDir empty;
  TestApp app(testing::test_settings());
  app.state().cdp.environment = platform::Environment::fixed({{"PATH", empty.path().string()}});
  set_account_port(app, fakes::unused_port());
  json reply = launch(app, std::nullopt, 500);
  EXPECT_EQ(reply, (json{{"ok", false}, {"error", kNoBrowserFound}}));
}

}  // namespace
}  // namespace sembrani::cdp
