#include "support/test_app.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/routes.h"
#include "db/storage.h"
#include "platform/platform.h"
#include "support/helpers.h"
#include "util/crypto.h"
#include "util/text.h"

namespace sembrani::testing {

TempDir::TempDir() {
  fs::path base = fs::temp_directory_path();
  std::string name = "sembrani-test-" + crypto::hex_encode(crypto::random_bytes(6).value());
  path_ = base / name;
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

Status set_first_account_port(const fs::path& base, const fs::path& data, unsigned port) {
  (void)platform::create_private_dir(data);
  auto storage = db::init_storage(base, data, Clock{});
  if (!storage) return fail(storage.error());
  auto done = storage->with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE accounts SET cdp_port = ?1 WHERE id = 'acc_default'");
    q.bind(1, static_cast<int>(port));
    q.exec();
  });
  if (!done) return fail("cannot set the DevTools port: " + done.error());
  return {};
}

BuiltinSettings test_settings() {
  BuiltinSettings s;
  s.ekinerja_origin = "https://kinerja.test.invalid";
  s.ekinerja_domain = "test.invalid";
  s.sso_host = "sso.test.invalid";
  s.portal_host = "portal.test.invalid";
  s.sso_origin = "https://sso.test.invalid";
  s.gemini_origin = "https://gemini.test.invalid";
  s.config_server_url.clear();
  s.config_verify_key.clear();
  s.preferred_port = 0;
  return s;
}

TestApp::TestApp(BuiltinSettings settings, Clock clock, Sleeper sleeper,
                 std::optional<TestRoutes> routes, std::optional<RandomSource> random) {
  data_dir_ = dir_.path() / "data";
  auto storage = db::init_storage(dir_.path(), data_dir_, clock);
  if (!storage) throw std::runtime_error(storage.error());
  app_ = std::make_unique<app::AppState>(std::move(settings), std::move(*storage), std::move(clock),
                                         std::move(sleeper),
                                         random ? std::move(*random) : fixed_random());
  server_ = std::make_unique<http::LocalServer>(
      app_->port, http::Router(routes ? routes->make(*app_) : app::route_table(*app_)));
  auto port = server_->bind(app_->settings.preferred_port);
  if (!port) throw std::runtime_error(port.error());
  port_ = *port;
  thread_ = std::thread([this] { server_->serve(); });
  // A stop() before the server listens would be lost and the destructor would wait forever.
  while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestApp::~TestApp() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
  // A job started through the server holds references into the state.
  wait_for_job_threads();
}

std::string TestApp::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

HttpResponse TestApp::send(const std::string& method, const std::string& path,
                           std::optional<std::string> body, HttpHeaders headers) const {
  HttpClient client(std::chrono::seconds(60));
  HttpRequest req;
  req.method = method;
  req.url = url(path);
  req.headers = std::move(headers);
  req.body = std::move(body);
  auto res = client.send(req);
  if (!res) throw std::runtime_error("request failed: " + res.error().message);
  return *res;
}

HttpResponse TestApp::get(const std::string& path, HttpHeaders headers) const {
  return send("GET", path, std::nullopt, std::move(headers));
}

HttpResponse TestApp::post_json(const std::string& path, const json& body) const {
  return send("POST", path, body.dump(), {{"Content-Type", "application/json"}});
}

int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string raw_http(std::uint16_t port, const std::string& bytes) {
  int fd = connect_loopback(port);
  if (fd < 0) return {};
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

int raw_status(const std::string& answer) {
  auto sp = answer.find(' ');
  if (sp == std::string::npos) return 0;
  return std::atoi(answer.c_str() + sp + 1);
}

std::string raw_body(const std::string& answer) {
  auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::optional<std::string> raw_header(const std::string& answer, const std::string& name) {
  auto end = answer.find("\r\n\r\n");
  std::string head = answer.substr(0, end);
  std::string lower_name = ascii_lower(name);
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos < head.size()) {
    size_t next = head.find("\r\n", pos + 2);
    std::string line =
        head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos && ascii_lower(line.substr(0, colon)) == lower_name)
      return trim(line.substr(colon + 1));
    pos = next;
  }
  return std::nullopt;
}

}  // namespace sembrani::testing
