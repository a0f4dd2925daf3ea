// The desktop shell for real: the desktop test entry point (the program's start-up with the
// window, tray and single instance) on an Xvfb display of its own, driven through its control
// FIFO. Skipped where the program was built without the desktop packages or Xvfb is missing.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <list>
#include <optional>

#include "http/reply.h"
#include "shell/desktop.h"
#include "support/child_process.h"
#include "support/program_realm.h"
#include "support/test_app.h"

namespace sembrani::shell {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TempDir;
namespace fs = std::filesystem;

std::string program(const char* name) {
  return std::string(SEMBRANI_TEST_BIN_DIR) + "/" + name;
}

bool have_xvfb() {
  return access("/usr/bin/Xvfb", X_OK) == 0;
}

// A display of its own for each test (Xvfb picks a free number and says it on stdout).
class Display {
 public:
  Display()
      : xvfb_({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten",
               "tcp"}) {
    auto line = xvfb_.read_line(20s);
    if (!line) throw std::runtime_error("Xvfb gave no display: " + xvfb_.stderr_text());
    name_ = ":" + *line;
  }
  const std::string& name() const { return name_; }

 private:
  ChildProcess xvfb_;
  std::string name_;
};

// One running copy of the desktop program and its control FIFO.
class Desktop {
 public:
  Desktop(const Display& display, const fs::path& home, const fs::path& data,
          std::vector<std::string> extra = {})
      : control_(home / ("control-" + std::to_string(counter_++))) {
    if (mkfifo(control_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    std::vector<std::string> argv = {
        program("test_desktop"), "--data-dir", data.string(), "--port", "0", "--control",
        control_.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<ChildProcess>(argv, env(display, home));
    port_ = process_->wait_for_port(30s);
    // Opening blocks until the program opens its end, which its control thread does first.
    fd_ = ::open(control_.c_str(), O_WRONLY | O_CLOEXEC);
  }
  ~Desktop() {
    if (fd_ >= 0) ::close(fd_);
  }

  static ChildProcess::Env env(const Display& display, const fs::path& home) {
    return {{"DISPLAY", display.name()},
            {"HOME", home.string()},
            {"XDG_DATA_HOME", (home / "share").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"NO_AT_BRIDGE", "1"}};
  }

  void send(const std::string& command) {
    std::string line = command + "\n";
    ASSERT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // The first line not yet taken that starts with the prefix (reading on as needed); the rest
  // of that line. Lines passed over stay for a later expect: events and answers may interleave.
  std::string expect(const std::string& prefix, std::chrono::milliseconds limit = 30s) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->starts_with(prefix)) {
        std::string rest = it->substr(prefix.size());
        pending_.erase(it);
        return rest;
      }
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      auto line = process_->read_line(left);
      if (!line) break;
      if (line->starts_with(prefix)) return line->substr(prefix.size());
      pending_.push_back(*line);
    }
    std::string passed;
    for (const auto& l : pending_) passed += l + "\n";
    ADD_FAILURE() << "no line \"" << prefix << "\"; lines passed over:\n"
                  << passed << "stderr:\n"
                  << process_->stderr_text();
    return {};
  }
  std::string ask(const std::string& command, const std::string& prefix) {
    send(command);
    return expect(prefix);
  }
  // Runs the expression in the main view; its value as JSON. A tag tells this answer from those
  // of earlier scripts.
  std::string eval(const std::string& expression) {
    std::string tag = "t" + std::to_string(++tags_);
    send("js (() => { const v = (" + expression +
         "); let j; try { j = JSON.stringify(v); } "
         "catch (e) { j = JSON.stringify(String(v)); } return '" +
         tag + " ' + (j === undefined ? 'null' : j); })()");
    for (;;) {
      std::string line = expect("JS \"" + tag + " ");
      if (line.empty()) return {};
      std::string text = json::parse("\"" + line).get<std::string>();
      return text;
    }
  }
  // The window's state once it has settled on the wanted one (or the last seen).
  std::string state_becomes(const std::string& wanted) {
    std::string state;
    for (int i = 0; i < 100 && (state = ask("state", "STATE ")) != wanted; ++i) usleep(50'000);
    return state;
  }
  std::uint16_t port() const { return port_; }
  ChildProcess& process() { return *process_; }

 private:
  static inline int counter_ = 0;
  fs::path control_;
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t port_ = 0;
  int fd_ = -1;
  int tags_ = 0;
  std::list<std::string> pending_;
};

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef SEMBRANI_HAVE_DESKTOP
    GTEST_SKIP() << "built without the desktop packages";
#endif
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    display_ = std::make_unique<Display>();
  }
  TempDir dir_;
  fs::path data() const {
    return dir_.path() / "data";
  }
  std::unique_ptr<Display> display_;
};

int health_status(std::uint16_t port) {
  return testing::raw_status(testing::raw_http(
      port, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                "\r\nConnection: close\r\n\r\n"));
}

TEST_F(DesktopTest, CloseHidesTheWindowAndTheServerGoesOn) {
  Desktop app(*display_, dir_.path(), data());
  app.expect("PAINTED ");
  EXPECT_EQ(app.ask("state", "STATE "), "visible");
  app.eval("window.kept = 'masih di sini'");
  app.send("close");
  EXPECT_EQ(app.state_becomes("hidden"), "hidden");
  EXPECT_EQ(health_status(app.port()), 200);
  app.send("tray show");
  EXPECT_EQ(app.state_becomes("visible"), "visible");
  EXPECT_EQ(app.eval("window.kept"), "\"masih di sini\"") << "showing again must not reload";
  // The web view keeps its data and cache in the data folder, nowhere else in the home folder.
  app.eval("localStorage.setItem('sb_theme', 'dark')");
  EXPECT_TRUE(fs::is_directory(data() / "webview" / "data"));
  EXPECT_TRUE(fs::is_directory(data() / "webview" / "cache"));
  EXPECT_FALSE(fs::exists(dir_.path() / "share"));
  if (fs::exists(dir_.path() / "cache")) {
    for (const auto& entry : fs::directory_iterator(dir_.path() / "cache")) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "dconf" || name == "mesa_shader_cache") << name;  // GTK's and Mesa's
    }
  }
}

TEST(NoDisplay, TheProgramServesAndSaysWhereInOneLine) {
  TempDir dir;
  ChildProcess app(
      {program("test_desktop"), "--data-dir", (dir.path() / "data").string(), "--port", "0"},
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"HOME", dir.path().string()}});
  std::uint16_t port = app.wait_for_port(30s);
  EXPECT_EQ(health_status(port), 200);
  std::string expected =
      "Sembrani berjalan tanpa layar: buka http://127.0.0.1:" + std::to_string(port) +
      " di browser.\n";
  std::string err;
  for (int i = 0; i < 100 && (err = app.stderr_text()).empty(); ++i) usleep(20'000);
  EXPECT_EQ(err, expected);
}

// Whether the process has GTK, WebKit or the window module mapped.
bool maps_window_library(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libgtk-3") != std::string::npos ||
        line.find("libwebkit2gtk") != std::string::npos ||
        line.find(kDesktopModuleFile) != std::string::npos)
      return true;
  }
  return false;
}

// A program folder of its own: the program file and, when given, a file in the window module's
// place (hard links where the file system allows, the program files are large). The program
// looks for its module only there.
fs::path program_folder(const fs::path& dir, const fs::path& program,
                        const std::optional<fs::path>& module) {
  fs::create_directories(dir);
  auto place = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
  };
  place(program, dir / program.filename());
  if (module) place(*module, dir / kDesktopModuleFile);
  return dir / program.filename();
}

// The stderr text once it holds `lines` lines (or what there is after a bounded wait).
std::string stderr_lines(ChildProcess& process, std::size_t lines) {
  std::string err;
  for (int i = 0; i < 250; ++i) {
    err = process.stderr_text();
    if (static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')) >= lines) break;
    usleep(20'000);
  }
  return err;
}

TEST(NoDisplay, TheProgramServesWithoutLoadingTheWindowLibrary) {
  TempDir dir;
  // The module beside it (where the build made one) is not for a start without a display.
  std::optional<fs::path> module = program(kDesktopModuleFile);
  if (!fs::exists(*module)) module.reset();
  fs::path shipped = program_folder(dir.path() / "bin", SEMBRANI_PROGRAM, module);
  ChildProcess app({shipped.string()}, {{"DISPLAY", ""},
                                        {"WAYLAND_DISPLAY", ""},
                                        {"HOME", dir.path().string()},
                                        {"XDG_DATA_HOME", (dir.path() / "share").string()}});
  // The shipped program prints no PORT line: its port is in the no-display line.
  std::string err = stderr_lines(app, 1);
  const std::string prefix = "Sembrani berjalan tanpa layar: buka http://127.0.0.1:";
  ASSERT_TRUE(err.starts_with(prefix)) << err;
  int port = std::atoi(err.c_str() + prefix.size());
  ASSERT_GT(port, 0) << err;
  EXPECT_EQ(health_status(static_cast<std::uint16_t>(port)), 200);
  EXPECT_EQ(err, no_display_line(static_cast<std::uint16_t>(port)) + "\n");
  EXPECT_TRUE(fs::is_directory(dir.path() / "bin" / "data")) << "the data folder is beside it";
  EXPECT_FALSE(maps_window_library(app.pid()));
}

// With a display, a window module that cannot be used leaves the program serving without a
// window, saying why and where in two lines, never crashing.
TEST_F(DesktopTest, AModuleThatCannotBeUsedLeavesTheProgramServingWithoutAWindow) {
  const fs::path garbage = dir_.path() / "garbage.so";
  std::ofstream(garbage) << "bukan modul\n";
  struct Case {
    const char* name;
    std::optional<fs::path> module;  // the file put in the module's place
    const char* why;                 // a part of the reason the program gives
  };
  const Case cases[] = {
      {"missing", std::nullopt, kDesktopModuleFile},
      {"not-a-shared-object", garbage, kDesktopModuleFile},
      {"without-the-entry-point", program("stand-in-no-entry.so"), kDesktopModuleEntry},
      {"of-another-build", program("stand-in-other-build.so"), "build lain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = dir_.path() / c.name;
    fs::path test_desktop = program_folder(home / "bin", program("test_desktop"), c.module);
    ChildProcess app({test_desktop.string(), "--data-dir", (home / "data").string(), "--port", "0"},
                     Desktop::env(*display_, home));
    std::uint16_t port = app.wait_for_port(30s);
    std::string err = stderr_lines(app, 2);
    EXPECT_EQ(health_status(port), 200);
    EXPECT_TRUE(err.starts_with(module_failure_line(""))) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("\n" + no_display_line(port) + "\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_FALSE(app.wait(0ms)) << "the program must go on serving";
  }
}

// The stand-in needs a library that is a FIFO here: the loader's open of it waits until the test
// opens the other end, so the load is held where the real module spends its time, under the
// loader's locks (which also hold up every thread the process starts meanwhile).
TEST_F(DesktopTest, HealthIsAnsweredWhileTheWindowModuleIsStillLoading) {
  const fs::path bin = dir_.path() / "bin";
  fs::path test_desktop =
      program_folder(bin, program("test_desktop"), program("stand-in-slow-dependency.so"));
  const fs::path dependency = bin / "libsembrani-stand-in-dependency.so";
  ASSERT_EQ(::mkfifo(dependency.c_str(), 0600), 0);
  ChildProcess app({test_desktop.string(), "--data-dir", data().string(), "--port", "0"},
                   Desktop::env(*display_, dir_.path()));
  std::uint16_t port = app.wait_for_port(30s);
  // A writer's open succeeds only once the loader has opened the FIFO: the load has begun.
  int writer = -1;
  for (int i = 0; i < 1500 && writer < 0; ++i) {
    writer = ::open(dependency.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) usleep(20'000);
  }
  ASSERT_GE(writer, 0) << "the module's load never reached its library";
  EXPECT_EQ(health_status(port), 200);
  EXPECT_EQ(health_status(port), 200);
  ::close(writer);  // the library ends empty: the load fails, and the program says so
  std::string err = stderr_lines(app, 2);
  EXPECT_TRUE(err.starts_with(module_failure_line(""))) << err;
  EXPECT_TRUE(err.ends_with("\n" + no_display_line(port) + "\n")) << err;
}

TEST_F(DesktopTest, ADisplayThatCannotBeOpenedLeavesOnlyTheNoDisplayLine) {
  ChildProcess app(
      {program("test_desktop"), "--data-dir", data().string(), "--port", "0"},
      {{"DISPLAY", ":65000"}, {"WAYLAND_DISPLAY", ""}, {"HOME", dir_.path().string()}});
  std::uint16_t port = app.wait_for_port(30s);
  EXPECT_EQ(health_status(port), 200);
  EXPECT_EQ(stderr_lines(app, 1), no_display_line(port) + "\n");
}

struct FileStamp {
  bool exists;
  off_t size;
  std::int64_t mtime_ns;
  bool operator==(const FileStamp&) const = default;
};
FileStamp stamp(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {false, 0, 0};
  return {true, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

TEST_F(DesktopTest, ASecondStartShowsTheFirstWindowAndEndsWithoutTouchingTheDatabase) {
  Desktop first(*display_, dir_.path(), data());
  first.expect("PAINTED ");
  first.send("close");
  ASSERT_EQ(first.state_becomes("hidden"), "hidden");
  const auto db = stamp(data() / "sembrani.db"), wal = stamp(data() / "sembrani.db-wal");
  ASSERT_TRUE(db.exists);
  const auto copies = std::distance(fs::directory_iterator(data()), fs::directory_iterator());

  ChildProcess second({program("test_desktop"), "--data-dir", data().string(), "--port", "0"},
                      Desktop::env(*display_, dir_.path()));
  EXPECT_EQ(second.wait(20s), 0) << second.stderr_text();
  EXPECT_EQ(second.read_rest(2s), "") << "the second copy must not start a server";
  EXPECT_EQ(first.state_becomes("visible"), "visible");
  EXPECT_EQ(stamp(data() / "sembrani.db"), db);
  EXPECT_EQ(stamp(data() / "sembrani.db-wal"), wal);
  EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), copies);
}

TEST_F(DesktopTest, QuitFromTheTrayEndsWithZeroWhileWorkRuns) {
  Desktop app(*display_, dir_.path(), data());
  app.expect("PAINTED ");
  app.ask("busy", "BUSY");
  app.send("tray quit");
  EXPECT_EQ(app.process().wait(20s), 0) << app.process().stderr_text();
}

// A quit from the tray ends the program at once, also while a push runs: the activities it created
// are in the history of the next start, which undoes them.
TEST_F(DesktopTest, AQuitFromTheTrayWhileAPushRunsLeavesItsActivitiesUndoable) {
  testing::BrowserRealm realm;
  // The third creation never answers: the program quits while it waits for it.
  realm.model.hold_after("POST", "api/daily_activity", 2, testing::BrowserRealm::never_answered());
  Desktop app(*display_, dir_.path(), data(), realm.program_flags());
  app.expect("PAINTED ");
  auto started =
      testing::local_call(app.port(), "POST", "/api/daily/push", testing::daily_push_body(5));
  ASSERT_EQ(started.status, 200) << started.text;
  ASSERT_TRUE(testing::eventually([&] { return realm.model.held() == 1; }, "the held creation"));
  app.send("tray quit");
  EXPECT_EQ(app.process().wait(20s), 0) << app.process().stderr_text();
  testing::expect_history_holds_what_exists_and_undoes_it(realm, data(), 2);
}

TEST_F(DesktopTest, TheWindowCarriesTheBoundPortWhenThePreferredOneIsTaken) {
  int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string busy_port = std::to_string(ntohs(addr.sin_port));

  Desktop app(*display_, dir_.path(), data(), {"--port", busy_port});
  std::string painted = app.expect("PAINTED ");
  ::close(taken);
  EXPECT_NE(std::to_string(app.port()), busy_port);
  EXPECT_EQ(painted, "http://127.0.0.1:" + std::to_string(app.port()) + "/");
}

// A small page on its own loopback server stands in for the page: the policies depend only on
// the window's origin.
const char* kPolicyPage = R"(<!doctype html><meta charset="utf-8"><title>policy</title>
<a id="ext" href="https://example.invalid/elsewhere" target="_blank">out</a>
<script>window.geo = 'pending';</script>)";

std::vector<http::Route> policy_routes() {
  return {
      {http::Method::Get, "/",
       [](const http::Request&) {
         http::Reply r;
         r.content_type = "text/html; charset=utf-8";
         r.body = kPolicyPage;
         return r;
       }},
      {http::Method::Get, "/rekap",
       [](const http::Request&) {
         return http::attachment("a;b\n1;2\n", "text/csv", "../Rekap SKP?.csv");
       }},
      {http::Method::Get, "/blob.bin",
       [](const http::Request&) {
         http::Reply r;
         r.content_type = "application/x-sembrani-unknown";
         r.body = "opaque";
         return r;
       }},
  };
}

TEST_F(DesktopTest, WindowsDownloadsPrintAndForeignLinksFollowTheShellPolicies) {
  testing::TestApp page(testing::test_settings(), {}, real_sleeper(), policy_routes());
  fs::path downloads = dir_.path() / "Unduhan";
  Desktop app(*display_, dir_.path(), data(),
              {"--start-url", page.url("/"), "--download-dir", downloads.string()});
  app.expect("PAINTED " + page.url("/"));

  // A window the page writes into, and one opened on a blob URL after an await.
  app.eval("window.open('', '_blank').document.write('<p>ditulis</p>')");
  EXPECT_EQ(app.ask("windows", "WINDOWS "), "1");
  app.eval(
      "(async () => { await new Promise(r => setTimeout(r, 30)); window.open(URL.createObjectURL("
      "new Blob(['<p>blob</p>'], {type: 'text/html'}))); })()");
  for (int i = 0; i < 50 && app.ask("windows", "WINDOWS ") != "2"; ++i) usleep(100'000);
  EXPECT_EQ(app.ask("windows", "WINDOWS "), "2");

  // Other origins go to the system browser; the view stays where it was.
  app.eval("document.getElementById('ext').click()");
  EXPECT_EQ(app.expect("EXTERNAL "), "https://example.invalid/elsewhere");
  app.eval("location.href = 'https://example.invalid/away'");
  EXPECT_EQ(app.expect("EXTERNAL "), "https://example.invalid/away");
  app.eval("window.open('https://example.invalid/popup')");
  EXPECT_EQ(app.expect("EXTERNAL "), "https://example.invalid/popup");
  EXPECT_EQ(app.ask("uri", "URI "), page.url("/"));
  EXPECT_EQ(app.ask("windows", "WINDOWS "), "2");

  // Attachments and types the view cannot show land in the download folder, never outside it
  // and never over an earlier file.
  app.eval("location.href = '/rekap'");
  EXPECT_EQ(app.expect("DOWNLOAD "), (downloads / "Rekap SKP_.csv").string());
  app.eval("location.href = '/rekap'");
  EXPECT_EQ(app.expect("DOWNLOAD "), (downloads / "Rekap SKP_ (1).csv").string());
  app.eval("location.href = '/blob.bin'");
  EXPECT_EQ(app.expect("DOWNLOAD "), (downloads / "blob.bin").string());
  std::ifstream csv(downloads / "Rekap SKP_.csv");
  std::string text((std::istreambuf_iterator<char>(csv)), {});
  EXPECT_EQ(text, "a;b\n1;2\n");

  app.eval("window.print()");
  app.expect("PRINT");

  // Permissions are refused (the clipboard aside).
  app.eval(
      "navigator.geolocation.getCurrentPosition(() => window.geo = 'granted', e => "
      "window.geo = 'denied:' + e.code)");
  std::string geo;
  for (int i = 0; i < 50 && (geo = app.eval("window.geo")) == "\"pending\""; ++i) usleep(100'000);
  EXPECT_EQ(geo, "\"denied:1\"");
}

}  // namespace
}  // namespace sembrani::shell
