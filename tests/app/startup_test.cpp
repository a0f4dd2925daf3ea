#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/run.h"
#include "db/storage.h"
#include "fakes/config_fake.h"
#include "support/child_process.h"
#include "support/helpers.h"
#include "support/test_app.h"

namespace sembrani::app {
namespace {

using testing::ChildProcess;
using testing::TempDir;

std::string program(const char* name) {
  return std::string(SEMBRANI_TEST_BIN_DIR) + "/" + name;
}

json get_json(std::uint16_t port, const std::string& path) {
  HttpClient client(std::chrono::seconds(10));
  HttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(port) + path;
  auto res = client.send(req);
  if (!res) throw std::runtime_error(res.error().message);
  return json::parse(res->body);
}

// Polls the update status until the start-up check has left its mark.
json status_after_check(std::uint16_t port) {
  for (int i = 0; i < 200; ++i) {
    json s = get_json(port, "/api/update/status");
    if (!s["lastCheckedAt"].is_null() || !s["lastError"].is_null()) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return get_json(port, "/api/update/status");
}

TEST(Startup, ChecksTheRemoteConfigurationOnceAndReloadsItsCacheNextTime) {
  TempDir dir;
  std::string data = (dir.path() / "data").string();
  fakes::FakeConfigServer config;
  config.set_config({{"latestVersion", "8.2.0"}, {"holidays", {{"2027-01-01", "Tahun Baru"}}}});
  {
    ChildProcess server({program("test_server"), "--data-dir", data, "--config-server",
                         config.base_url(), "--config-key", config.verify_key()});
    std::uint16_t port = server.wait_for_port();
    json status = status_after_check(port);
    EXPECT_EQ(status["lastError"], nullptr);
    EXPECT_EQ(status["updateAvailable"], true);
    EXPECT_EQ(status["remoteHolidaysCount"], 1);
    EXPECT_EQ(config.requests().size(), 1u);
    server.stop();
  }
  // The next start cannot reach the server, yet starts with the cached, verified configuration.
  std::string unreachable = "http://127.0.0.1:9";
  ChildProcess server({program("test_server"), "--data-dir", data, "--config-server", unreachable,
                       "--config-key", config.verify_key()});
  std::uint16_t port = server.wait_for_port();
  json status = status_after_check(port);
  EXPECT_EQ(status["remoteHolidaysCount"], 1);
  EXPECT_EQ(status["latestVersion"], "8.2.0");
  EXPECT_FALSE(status["lastCheckedAt"].is_null());
}

TEST(Startup, ADamagedCacheLeavesTheBuiltInValuesAndTheProgramStarts) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data");
  std::ofstream(dir.path() / "data" / "remote-config.json") << "{\"config\": {\"latestVersion\"";
  fakes::FakeConfigServer config;
  ChildProcess server({program("test_server"), "--data-dir", (dir.path() / "data").string(),
                       "--config-server", "http://127.0.0.1:9", "--config-key",
                       config.verify_key()});
  std::uint16_t port = server.wait_for_port();
  json status = status_after_check(port);
  EXPECT_EQ(status["latestVersion"], "8.1.0");
  EXPECT_EQ(status["lastError"], "Tidak dapat memeriksa pembaruan saat ini.");
  EXPECT_EQ(get_json(port, "/api/health")["version"], "8.1.0");
}

TEST(Startup, AFailedMigrationEndsTheStartWithTheStorageMessage) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data");
  {
    // "accounts" is a view here, so the columns it lacks cannot be added to it; it has a row, so
    // no default account is needed and only the migration can fail.
    SQLite::Database old((dir.path() / "data" / "sembrani.db").string(),
                         SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec(
        "CREATE TABLE old_accounts (id TEXT PRIMARY KEY, label TEXT NOT NULL);"
        "INSERT INTO old_accounts VALUES ('acc_old', 'Lama');"
        "CREATE VIEW accounts AS SELECT * FROM old_accounts;");
  }
  ChildProcess server({program("test_server"), "--data-dir", (dir.path() / "data").string()});
  EXPECT_EQ(server.wait(std::chrono::seconds(20)), 101);
  EXPECT_EQ(server.stderr_text(),
            "Gagal menyiapkan penyimpanan lokal Sembrani: Inisialisasi tabel gagal: Cannot add a "
            "column to a view\n");
}

TEST(Startup, TheDailyCopyIsMadeAfterThePortOnlyForADatabaseThatHeldSomething) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto copies = data / "db-backups";
  auto has_copy = [&] {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(copies, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".db") return true;
    return false;
  };
  {
    ChildProcess first({program("test_server"), "--data-dir", data.string()});
    std::uint16_t port = first.wait_for_port();
    EXPECT_EQ(get_json(port, "/api/health")["ok"], true);
    first.stop();
  }
  // The first start made the database: there was nothing to copy.
  EXPECT_FALSE(has_copy());

  ChildProcess second({program("test_server"), "--data-dir", data.string()});
  std::uint16_t port = second.wait_for_port();
  EXPECT_EQ(get_json(port, "/api/health")["ok"], true);
  // The copy follows the port on its own thread; a bound so a missing copy fails, not hangs.
  bool made = has_copy();
  for (int i = 0; i < 400 && !made; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    made = has_copy();
  }
  EXPECT_TRUE(made);
}

// The database with its log and shared-memory files and the daily copies hold the sealed tokens
// and the user's records, the key file unseals them: whatever the user's default mode, files are
// the owner's alone and so are the folders, the copy made while the program runs included.
TEST(Startup, TheDataFolderIsTheOwnersAloneAfterAStartAndADailyCopy) {
  const mode_t umask_before = ::umask(022);
  TempDir dir;
  const auto data = dir.path() / "data";
  {
    ChildProcess first({program("test_server"), "--data-dir", data.string()});
    std::uint16_t port = first.wait_for_port();
    HttpClient client(std::chrono::seconds(10));
    HttpRequest save;
    save.method = "POST";
    save.url = "http://127.0.0.1:" + std::to_string(port) + "/api/settings";
    save.headers = {{"Content-Type", "application/json"}};
    save.body = R"({"geminiApiKey": "AIzaModeCheckKey-1234"})";
    auto saved = client.send(save);
    ASSERT_TRUE(saved) << saved.error().message;
    ASSERT_EQ(saved->status, 200) << saved->body;
    first.stop();
  }
  ChildProcess second({program("test_server"), "--data-dir", data.string()});
  std::uint16_t port = second.wait_for_port();
  EXPECT_EQ(get_json(port, "/api/health")["ok"], true);
  const auto copy = data / "db-backups" / ("sembrani_" + utc_date(Clock{}.wall()) + ".db");
  // The copy follows the port on its own thread; a bound so a missing copy fails, not hangs.
  for (int i = 0; i < 400 && !std::filesystem::exists(copy); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));

  struct Case {
    std::filesystem::path path;
    unsigned mode;
  };
  const Case cases[] = {
      {data, 0700},
      {data / "sembrani.db", 0600},
      {data / "sembrani.db-wal", 0600},
      {data / "sembrani.db-shm", 0600},
      {data / ".master.key", 0600},
      {data / "backups", 0700},
      {data / "db-backups", 0700},
      {copy, 0600},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::file_mode(c.path), c.mode) << c.path;
  EXPECT_EQ(testing::open_to_others(data), std::vector<std::string>{});
  ::umask(umask_before);
}

// True once the process holds the file open (it has opened the storage) or has ended.
bool holds_open_or_ended(pid_t pid, const std::filesystem::path& file) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat_file(proc + "/stat");
  std::string stat_line;
  std::getline(stat_file, stat_line);
  auto after_name = stat_line.rfind(") ");
  if (after_name == std::string::npos || stat_line.substr(after_name + 2, 1) == "Z") return true;
  struct stat wanted {};
  if (::stat(file.c_str(), &wanted) != 0) return false;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(proc + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    struct stat held {};
    if (::stat(it->path().c_str(), &held) == 0 && held.st_ino == wanted.st_ino &&
        held.st_dev == wanted.st_dev)
      return true;
  }
  return false;
}

// Two copies started at once on a fresh folder (test_server takes no single-instance lock, so
// both reach the storage). While one copy makes the new database another finds it in its hands;
// SQLite then answers the switch to WAL with "database is locked" at once instead of waiting
// through the busy time-out. The test holds the empty file's write lock as such a copy does, so
// both copies meet it; each must wait and start once the lock is gone. With --cdp-port the
// storage is opened once before the start as well.
TEST(Startup, CopiesStartingAtOnceOnAFreshFolderWaitForTheDatabase) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
  };
  const Case cases[] = {{"the start", {}},
                        {"the DevTools port set before the start", {"--cdp-port", "9400"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    const auto database = data / "sembrani.db";
    SQLite::Database holder(database.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Its COMMIT writes the new file's first page, so it needs the copies' read locks gone, as
    // the copy it stands for would: it waits for them like that copy.
    holder.setBusyTimeout(20'000);
    holder.exec("BEGIN IMMEDIATE");
    std::vector<std::string> argv = {program("test_server"), "--data-dir", data.string()};
    argv.insert(argv.end(), c.flags.begin(), c.flags.end());
    ChildProcess first(argv), second(argv);
    for (ChildProcess* copy : {&first, &second}) {
      bool reached = holds_open_or_ended(copy->pid(), database);
      for (int i = 0; i < 1000 && !reached; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reached = holds_open_or_ended(copy->pid(), database);
      }
      ASSERT_TRUE(reached) << copy->stderr_text();
    }
    holder.exec("COMMIT");
    std::vector<std::uint16_t> ports;
    for (ChildProcess* copy : {&first, &second}) {
      try {
        ports.push_back(copy->wait_for_port());
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      EXPECT_EQ(copy->stderr_text().find("usage"), std::string::npos) << copy->stderr_text();
    }
    // One default account, made by whichever copy came first.
    for (auto port : ports) EXPECT_EQ(get_json(port, "/api/accounts")["accounts"].size(), 1u);
  }
}

// Whatever escapes the server thread's body ends the process with a fixed message, never with
// std::terminate. The body runs in a child process, on a thread of its own as in the program.
TEST(ServerThread, AnExceptionOnTheServerThreadEndsTheProgramWithItsMessage) {
  TempDir dir;
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(err[1], 2);
    ::close(err[0]);
    auto storage = db::init_storage(dir.path(), dir.path() / "data", Clock{});
    if (!storage) ::_exit(2);
    auto* app = new AppState(testing::test_settings(), *storage);
    std::thread([app] {
      server_thread_main(*app, [](std::uint16_t) { throw std::runtime_error("kanal tertutup"); });
    }).join();
    ::_exit(0);
  }
  ::close(err[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(text, std::string(kServerNotStarted) + "\n");
}

}  // namespace
}  // namespace sembrani::app
