// Shared fixtures: a temporary folder, an AppState over a fresh data folder with the real server
// running in-process on a free loopback port, and plain HTTP helpers (a client and a raw socket
// that sends bytes exactly as written).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/app_state.h"
#include "http/server.h"
#include "util/http_client.h"
#include "util/json.h"
#include "util/random.h"
#include "util/settings.h"

namespace sembrani::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Settings that point nowhere real: every origin is a loopback address that nothing serves
// unless a test starts a fake there. The preferred port is 0, so each server takes a free one.
BuiltinSettings test_settings();

// The routes a TestApp serves instead of the program's: fixed ones, or a table built over the
// state the TestApp makes (a test that wraps or replaces some of the program's routes).
struct TestRoutes {
  TestRoutes(std::vector<http::Route> fixed)
      : make([fixed = std::move(fixed)](app::AppState&) { return fixed; }) {}
  template <class F>
  requires std::is_invocable_r_v<std::vector<http::Route>, F, app::AppState&> TestRoutes(F build)
      : make(std::move(build)) {}

  std::function<std::vector<http::Route>(app::AppState&)> make;
};

// The random source of pauses is fixed (fixed_random in support/helpers.h) unless one is given.
class TestApp {
 public:
  explicit TestApp(BuiltinSettings settings = test_settings(), Clock clock = {},
                   Sleeper sleeper = real_sleeper(),
                   std::optional<TestRoutes> routes = std::nullopt,
                   std::optional<RandomSource> random = std::nullopt);
  ~TestApp();

  app::AppState& state() { return *app_; }
  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  const fs::path& data_dir() const { return data_dir_; }

  // Plain requests with an allowed Host header (127.0.0.1:<port>).
  HttpResponse get(const std::string& path, HttpHeaders headers = {}) const;
  HttpResponse send(const std::string& method, const std::string& path,
                    std::optional<std::string> body = std::nullopt, HttpHeaders headers = {}) const;
  HttpResponse post_json(const std::string& path, const json& body) const;

 private:
  TempDir dir_;
  fs::path data_dir_;
  std::unique_ptr<app::AppState> app_;
  std::unique_ptr<http::LocalServer> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

// The test entry points' --cdp-port: the storage of that data folder opened (created when needed)
// and its first account's DevTools port set, before the program starts, so that tests running
// side by side (or a browser of the user's) never meet on 9223.
Status set_first_account_port(const fs::path& base, const fs::path& data, unsigned port);

// A TCP socket connected to 127.0.0.1:port; -1 when it cannot be had. The caller closes it.
int connect_loopback(std::uint16_t port);

// Sends the bytes as they are over a new connection and gives everything the server answers
// until it closes the connection (or 5 s pass).
std::string raw_http(std::uint16_t port, const std::string& bytes);

// The status code of a raw answer ("HTTP/1.1 404 ..." gives 404).
int raw_status(const std::string& answer);
std::string raw_body(const std::string& answer);
std::optional<std::string> raw_header(const std::string& answer, const std::string& name);

}  // namespace sembrani::testing
