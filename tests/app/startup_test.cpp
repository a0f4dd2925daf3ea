#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fakes/config_fake.h"
#include "support/child_process.h"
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

}  // namespace
}  // namespace sembrani::app
