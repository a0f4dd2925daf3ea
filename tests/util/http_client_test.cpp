#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "support/test_child.h"
#include "util/http_client.h"
#include "util/json.h"

namespace sembrani {
namespace {

// Answers "ok" to every request on one port of 127.0.0.1 and, where the machine has it, of
// [::1]: enough to tell a request that arrived from one that went elsewhere.
class LoopbackServer {
 public:
  LoopbackServer() {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd4 = listen_on(AF_INET, reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    socklen_t len = sizeof v4;
    ::getsockname(fd4, reinterpret_cast<sockaddr*>(&v4), &len);
    port_ = ntohs(v4.sin_port);
    fds_.push_back(fd4);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(port_);
    int fd6 = listen_on(AF_INET6, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    if (fd6 >= 0) fds_.push_back(fd6);
    has_v6_ = fd6 >= 0;
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }

  std::uint16_t port() const { return port_; }
  bool has_v6() const { return has_v6_; }
  int served() const { return served_; }

 private:
  static int listen_on(int family, sockaddr* addr, socklen_t len) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, addr, len) != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  void serve() {
    std::vector<pollfd> polled;
    for (int fd : fds_) polled.push_back({fd, POLLIN, 0});
    while (!stopping_) {
      if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
      for (const auto& p : polled) {
        if (!(p.revents & POLLIN) || stopping_) continue;
        int conn = ::accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = ::read(conn, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<size_t>(n));
        }
        // Counted before the answer goes out: once the client has read it, the test may look.
        ++served_;
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)!::write(conn, reply.data(), reply.size());
        ::close(conn);
      }
    }
  }

  std::vector<int> fds_;
  std::uint16_t port_ = 0;
  bool has_v6_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

TEST(HttpClient, SendsMethodBodyAndOnlyTheHeadersGiven) {
  fakes::FakeEkinerja fake;
  fake.accept_token("t");
  HttpClient client(std::chrono::seconds(10));
  struct Case {
    const char* method;
    std::optional<std::string> body;
    std::optional<std::string> content_type;
  };
  const Case cases[] = {
      {"GET", std::nullopt, std::nullopt},
      {"GET", "{}", "application/json"},  // a body must not turn a GET into a POST
      {"POST", "{\"a\":1}", "application/json"},
      {"POST", std::nullopt, std::nullopt},
      {"PUT", "x", "text/plain"},
      {"DELETE", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.method = c.method;
    req.url = fake.origin() + "/api/__echo/x";
    req.headers = {{"Authorization", "Bearer t"}};
    if (c.content_type) req.headers.emplace_back("Content-Type", *c.content_type);
    req.body = c.body;
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().message;
    ASSERT_EQ(res->status, 200) << c.method << " " << res->body;
    json echo = json::parse(res->body)["data"];
    EXPECT_EQ(echo["method"], c.method);
    EXPECT_EQ(echo["body"], c.body.value_or("")) << c.method;
    EXPECT_EQ(echo["headers"].contains("content-type"), c.content_type.has_value()) << c.method;
  }
}

TEST(HttpClient, ReportsATimeoutAsSuch) {
  fakes::FakeEkinerja fake;
  fake.accept_token("t");
  fakes::Answer slow = fakes::Answer::envelope(nullptr);
  slow.delay = std::chrono::milliseconds(2000);
  fake.script("GET", "api/slow", {slow});
  HttpClient client(std::chrono::seconds(10));
  HttpRequest req;
  req.url = fake.origin() + "/api/slow";
  req.headers = {{"Authorization", "Bearer t"}};
  req.timeout = std::chrono::milliseconds(200);
  auto res = client.send(req);
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().timed_out);

  req.url = "http://127.0.0.1:9/";
  res = client.send(req);
  ASSERT_FALSE(res);
  EXPECT_FALSE(res.error().timed_out);
}

// The proxy variables are set in a child process only: libcurl reads them on every request, and
// setenv while other threads run is undefined behaviour.
TEST(HttpClient, LoopbackNeverGoesThroughAProxy) {
  if (!testing::in_test_child()) {
    auto child = testing::rerun_in_child(testing::closed_proxy_environment());
    EXPECT_EQ(child.exit_code, 0) << child.output;
    return;
  }
  LoopbackServer server;
  HttpClient client(std::chrono::seconds(10));
  std::vector<std::string> hosts = {"127.0.0.1", "localhost"};
  if (server.has_v6()) hosts.push_back("[::1]");
  for (const auto& host : hosts) {
    SCOPED_TRACE(host);
    HttpRequest req;
    req.url = "http://" + host + ":" + std::to_string(server.port()) + "/json/list";
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->body, "ok");
  }
  EXPECT_EQ(server.served(), static_cast<int>(hosts.size()));
  // The variables are in force: any other host is sent to the (closed) proxy.
  HttpRequest other;
  other.url = "http://kinerja.test.invalid/";
  auto res = client.send(other);
  ASSERT_FALSE(res);
  const char* proxy = std::getenv("http_proxy");
  ASSERT_NE(proxy, nullptr);
  std::string proxy_port = std::string(proxy).substr(std::string(proxy).rfind(':') + 1);
  EXPECT_NE(res.error().message.find("port " + proxy_port), std::string::npos)
      << res.error().message;
}

}  // namespace
}  // namespace sembrani
