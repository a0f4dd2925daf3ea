// The local server's transport over raw sockets: what a careless client or a local attacker can
// send (heads and bodies over the limits, heads that never end, clients that trickle or stall,
// pipelined requests) and what the server must answer. The bytes go out exactly as written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/server.h"
#include "support/helpers.h"
#include "support/test_app.h"

namespace sembrani::http {
namespace {

using namespace std::chrono_literals;
using testing::nested_arrays;
using testing::nested_objects;
using testing::raw_body;
using testing::raw_header;
using testing::raw_http;
using testing::raw_status;
using testing::TestApp;

// A generous bound for any one wait, so that a broken server fails a test instead of hanging it.
constexpr auto kBound = 20s;

class Socket {
 public:
  explicit Socket(std::uint16_t port) {
    fd_ = testing::connect_loopback(port);
    connected_ = fd_ >= 0;
  }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool connected() const { return connected_; }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One answer: its head and, unless it answers a HEAD, its Content-Length body. None when the
  // connection ends or the bound passes first.
  std::optional<std::string> answer(bool to_head = false) {
    auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
      if (auto end = pending_.find("\r\n\r\n"); end != std::string::npos) {
        auto length = raw_header(pending_.substr(0, end + 4), "Content-Length");
        std::size_t want = end + 4 + (to_head || !length ? 0 : std::stoul(*length));
        if (pending_.size() >= want) {
          std::string out = pending_.substr(0, want);
          pending_.erase(0, want);
          return out;
        }
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }

  // True when the server closes the connection (end or reset) before the bound; what it sends
  // until then is dropped.
  bool closed_by_server() {
    auto deadline = std::chrono::steady_clock::now() + kBound;
    while (fill(deadline)) pending_.clear();
    return ended_;
  }

 private:
  bool fill(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string pending_;
};

// Sends `filler` again and again on the socket from a thread of its own (a head or a body that
// never ends) until told to stop, the server closes, or `bound` bytes went out.
class Flood {
 public:
  Flood(const Socket& socket, std::string filler, std::size_t bound = 512u << 20)
      : thread_([this, fd = socket.fd(), filler = std::move(filler), bound] {
          while (!stop_ && sent_ < bound) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            ssize_t n = ::send(fd, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) break;
            sent_ += static_cast<std::size_t>(n);
          }
        }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

std::vector<Route> transport_routes() {
  return {
      {Method::Get, "/api/health", [](const Request&) { return json_ok(); }},
      {Method::Get, "/api/query",
       [](const Request& r) {
         return json_ok({{"query", r.query}});
       }},
      {Method::Post, "/api/json",
       [](const Request& r) {
         auto body = read_json_body(r);
         if (!body) return std::move(body).error();
         return json_ok({{"got", std::move(*body)}});
       }},
      {Method::Post, "/api/nobody", [](const Request&) { return json_ok(); }},
  };
}

std::vector<Route> with(std::vector<Route> routes, std::vector<Route> more) {
  for (auto& r : more) routes.push_back(std::move(r));
  return routes;
}

// A server of its own on a free port, with the given limits.
class OwnServer {
 public:
  explicit OwnServer(ServerLimits limits = {}, std::vector<Route> more = {})
      : server_(port_, Router(with(transport_routes(), std::move(more))), limits) {
    if (!server_.bind(0)) throw std::runtime_error("no port");
    thread_ = std::thread([this] { server_.serve(); });
    while (!server_.running()) std::this_thread::sleep_for(1ms);
  }
  ~OwnServer() {
    server_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return port_.load(); }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n"; }

 private:
  std::atomic<std::uint16_t> port_{0};
  LocalServer server_;
  std::thread thread_;
};

TEST(Transport, HeadsThatCannotBeParsedOrAreTooLongAreRefused) {
  OwnServer s;
  const std::string line(100, 'x');
  std::string lines;  // just over the 64 KiB limit of the whole head
  while (lines.size() <= 64 * 1024) lines += "X-Filler: " + line + "\r\n";
  std::string fits;  // the request line and fields just under it
  while (fits.size() < 60 * 1024) fits += "X-Filler: " + line + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"not HTTP", "HELLO\r\n\r\n", 400},
      {"unknown version", "GET /api/health HTTP/2.7\r\n" + s.host() + "\r\n", 400},
      {"control byte in a value", "GET /api/health HTTP/1.1\r\n" + s.host() + "X: a\x01z\r\n\r\n",
       400},
      {"Content-Length not a number",
       "POST /api/nobody HTTP/1.1\r\n" + s.host() + "Content-Length: 12x\r\n\r\n", 400},
      {"two Content-Lengths",
       "POST /api/nobody HTTP/1.1\r\n" + s.host() +
           "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       400},
      {"head over the limit", "GET /api/health HTTP/1.1\r\n" + s.host() + lines + "\r\n", 431},
      {"request line over the limit",
       "GET /api/query?" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\n" + s.host() + "\r\n", 414},
      {"head just within the limit", "GET /api/health HTTP/1.1\r\n" + s.host() + fits + "\r\n",
       200},
  };
  for (const auto& c : cases) {
    Socket sock(s.port());
    sock.send(c.bytes);
    auto answer = sock.answer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(raw_status(*answer), c.status) << c.name;
    if (c.status != 200) {
      EXPECT_EQ(raw_header(*answer, "Connection"), "close") << c.name;
      EXPECT_TRUE(sock.closed_by_server()) << c.name;
    }
  }
}

TEST(Transport, AnswersComeBeforeAHeadOrBodyOverTheLimitEnds) {
  OwnServer s;
  std::string json_head =
      "POST /api/json HTTP/1.1\r\n" + s.host() + "Content-Type: application/json\r\n";
  std::string chunk = std::string("10000\r\n") + std::string(0x10000, ' ') + "\r\n";
  const std::string too_long = "Failed to buffer the request body: length limit exceeded";
  struct Case {
    const char* name;
    std::string head;    // sent first
    std::string filler;  // then sent again and again for as long as the test runs ("": nothing)
    int status;
    std::string body;
  };
  const Case cases[] = {
      // The request line, or the fields, never end: neither is kept beyond the head limit.
      {"endless request line", "GET /api/query?", std::string(4096, 'a'), 414, ""},
      {"endless header lines", "GET /api/health HTTP/1.1\r\n" + s.host(),
       "X-Filler: 0123456789abcdef\r\n", 431, ""},
      // A declared length over the limit is refused at once: not a byte of the body was sent.
      {"declared length over the limit",
       json_head + "Content-Length: " + std::to_string(kBodyLimit + 1) + "\r\n\r\n", "", 413,
       too_long},
      {"declared length over the limit, expecting 100 Continue",
       json_head + "Expect: 100-continue\r\nContent-Length: 999999999999\r\n\r\n", "", 413,
       too_long},
      // A chunked body has no declared length: it is read up to the limit, then refused.
      {"endless chunked body", json_head + "Transfer-Encoding: chunked\r\n\r\n", chunk, 413,
       too_long},
  };
  for (const auto& c : cases) {
    Socket sock(s.port());
    ASSERT_TRUE(sock.send(c.head)) << c.name;
    std::optional<Flood> flood;
    if (!c.filler.empty()) flood.emplace(sock, c.filler);
    auto answer = sock.answer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(raw_status(*answer), c.status) << c.name << "\n" << answer->substr(0, 200);
    EXPECT_EQ(raw_body(*answer), c.body) << c.name;
    EXPECT_EQ(raw_header(*answer, "Connection"), "close") << c.name;
    flood.reset();
    EXPECT_TRUE(sock.closed_by_server()) << c.name;
  }
}

TEST(Transport, PipelinedRequestsAreAnsweredInTheirOrder) {
  OwnServer s;
  auto get = [&](const std::string& q) {
    return "GET /api/query?" + q + " HTTP/1.1\r\n" + s.host() + "\r\n";
  };
  auto post = [&](const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\n" + s.host() +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
  const std::string big(200000, ' ');
  struct Case {
    const char* name;
    std::string bytes;        // every request, written at once
    std::vector<bool> heads;  // which answers answer a HEAD
    std::vector<std::string> bodies;
  };
  const Case cases[] = {
      {"two GETs",
       get("n=1") + get("n=2"),
       {false, false},
       {R"({"ok":true,"query":"n=1"})", R"({"ok":true,"query":"n=2"})"}},
      {"a body the handler reads, then a GET",
       post("/api/json", R"({"n":1})") + get("n=2"),
       {false, false},
       {R"({"got":{"n":1},"ok":true})", R"({"ok":true,"query":"n=2"})"}},
      {"a body the handler leaves, then a GET",
       post("/api/nobody", "[" + big + "]") + get("n=2"),
       {false, false},
       {R"({"ok":true})", R"({"ok":true,"query":"n=2"})"}},
      {"a body the guard refuses, then a GET",
       "POST /api/nobody HTTP/1.1\r\n" + s.host() +
           "Origin: http://evil.example\r\nContent-Length: 5\r\n\r\nabcde" + get("n=2"),
       {false, false},
       {R"({"error":"Sumber permintaan tidak cocok (diblokir demi keamanan).","ok":false})",
        R"({"ok":true,"query":"n=2"})"}},
      {"a chunked body, then a GET",
       "POST /api/json HTTP/1.1\r\n" + s.host() +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
           "3\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n" +
           get("n=2"),
       {false, false},
       {R"({"got":[1,2],"ok":true})", R"({"ok":true,"query":"n=2"})"}},
      {"HEAD between two GETs",
       get("n=1") + "HEAD /api/query?n=x HTTP/1.1\r\n" + s.host() + "\r\n" + get("n=3"),
       {false, true, false},
       {R"({"ok":true,"query":"n=1"})", "", R"({"ok":true,"query":"n=3"})"}},
  };
  for (const auto& c : cases) {
    Socket sock(s.port());
    ASSERT_TRUE(sock.send(c.bytes)) << c.name;
    for (std::size_t i = 0; i < c.bodies.size(); ++i) {
      auto answer = sock.answer(c.heads[i]);
      ASSERT_TRUE(answer) << c.name << ", answer " << i;
      EXPECT_EQ(raw_body(*answer), c.bodies[i]) << c.name << ", answer " << i;
    }
  }
}

TEST(Transport, ClientsThatTrickleTheirHeadsHoldNoWorker) {
  TestApp app;  // the program's own routes and limits
  std::vector<std::unique_ptr<Socket>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<Socket>(app.port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("POST /api/jobs/cancel HTTP/1.1\r\n");
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& sock : slow) sock->send("X");
      std::this_thread::sleep_for(20ms);
    }
  });
  // While all 200 trickle, fresh requests are answered, a write among them.
  std::string host = "Host: 127.0.0.1:" + std::to_string(app.port()) + "\r\n";
  for (int i = 0; i < 3; ++i) {
    std::string health =
        raw_http(app.port(), "GET /api/health HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_EQ(raw_status(health), 200) << i;
    std::string cancel = raw_http(app.port(), "POST /api/jobs/cancel HTTP/1.1\r\n" + host +
                                                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(raw_status(cancel), 200) << i;
  }
  stop = true;
  trickle.join();
}

TEST(Transport, AHandlerThatWaitsHoldsOnlyItsOwnThread) {
  std::mutex m;
  std::condition_variable changed;
  int waiting = 0;
  bool released = false;
  std::vector<Route> wait_route = {{Method::Get, "/api/wait", [&](const Request&) {
                                      std::unique_lock lock(m);
                                      ++waiting;
                                      changed.notify_all();
                                      changed.wait_for(lock, kBound, [&] { return released; });
                                      return json_ok();
                                    }}};
  // Four threads, one of them serving the sockets at a time.
  ServerLimits limits;
  limits.workers = 4;
  limits.runners = 1;
  limits.stuck_after = 10ms;
  OwnServer s(limits, std::move(wait_route));
  // Each waiting handler holds the thread that read its request; the sockets go on being
  // served by another, until three of the four threads wait.
  std::vector<std::unique_ptr<Socket>> waiters;
  for (int i = 1; i <= 3; ++i) {
    waiters.push_back(std::make_unique<Socket>(s.port()));
    waiters.back()->send("GET /api/wait HTTP/1.1\r\n" + s.host() + "\r\n");
    std::unique_lock lock(m);
    ASSERT_TRUE(changed.wait_for(lock, kBound, [&] { return waiting == i; })) << i;
  }
  Socket fresh(s.port());
  fresh.send("GET /api/health HTTP/1.1\r\n" + s.host() + "\r\n");
  auto answer = fresh.answer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(raw_status(*answer), 200);
  {
    std::lock_guard lock(m);
    released = true;
  }
  changed.notify_all();
  for (auto& w : waiters) {
    auto done = w->answer();
    ASSERT_TRUE(done);
    EXPECT_EQ(raw_status(*done), 200);
  }
}

TEST(Transport, DeadlinesCloseConnectionsThatStall) {
  ServerLimits limits;
  limits.head_deadline = 300ms;
  limits.body_deadline = 300ms;
  limits.idle_limit = 300ms;
  OwnServer s(limits);
  struct Case {
    const char* name;
    std::string bytes;
    std::string trickle;        // sent one byte every 20 ms afterwards ("": nothing)
    std::optional<int> answer;  // the status answered first, if any
  };
  const Case cases[] = {
      {"connected, never sends", "", "", std::nullopt},
      {"a head that trickles in", "GET /api/health HTTP/1.1\r\n", std::string(100000, 'x'),
       std::nullopt},
      {"keep-alive, then idle", "GET /api/health HTTP/1.1\r\n" + s.host() + "\r\n", "", 200},
      // The handler's read fails at the deadline; the client that stalled is not answered.
      {"a body that stalls half-way",
       "POST /api/json HTTP/1.1\r\n" + s.host() +
           "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n[1,2,",
       "", std::nullopt},
  };
  for (const auto& c : cases) {
    Socket sock(s.port());
    sock.send(c.bytes);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
      for (char ch : c.trickle) {
        if (stop || !sock.send(std::string(1, ch))) break;
        std::this_thread::sleep_for(20ms);
      }
    });
    if (c.answer) {
      auto answer = sock.answer();
      ASSERT_TRUE(answer) << c.name;
      EXPECT_EQ(raw_status(*answer), *c.answer) << c.name;
    }
    EXPECT_TRUE(sock.closed_by_server()) << c.name;
    stop = true;
    trickle.join();
  }
}

TEST(Transport, ABodyIsAskedForWithContinueOnlyWhenTheHandlerReadsIt) {
  OwnServer s;
  std::string head =
      "Content-Type: application/json\r\nExpect: 100-continue\r\n"
      "Content-Length: 3\r\n\r\n";
  {
    Socket sock(s.port());
    sock.send("POST /api/json HTTP/1.1\r\n" + s.host() + head);
    auto go_on = sock.answer();
    ASSERT_TRUE(go_on);
    EXPECT_EQ(raw_status(*go_on), 100);
    sock.send("[7]");
    auto answer = sock.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(raw_body(*answer), R"({"got":[7],"ok":true})");
  }
  {
    // The handler wants no body: the answer comes at once, and the connection closes, since
    // the client may never send the body it holds back.
    Socket sock(s.port());
    sock.send("POST /api/nobody HTTP/1.1\r\n" + s.host() + head);
    auto answer = sock.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(raw_status(*answer), 200);
    EXPECT_TRUE(sock.closed_by_server());
  }
}

TEST(Transport, TheServersSocketsAreClosedOnExec) {
  // A browser the program starts must not inherit the listening socket (it would hold the port
  // after we end) nor a client's connection.
  TestApp app;
  Socket kept(app.port());
  kept.send("GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(app.port()) +
            "\r\n\r\n");
  ASSERT_TRUE(kept.answer());  // the connection stays open: the server holds its end
  int sockets = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || !target.string().starts_with("socket:")) continue;
    int fd = std::stoi(entry.path().filename().string());
    ++sockets;
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
  }
  EXPECT_GE(sockets, 3);  // the listener, the server's end and ours
}

TEST(Transport, ADeeplyNestedBodyIsRefusedAndTheProgramLives) {
  TestApp app;  // the program's own routes: these read their body as a free JSON value
  std::string host = "Host: 127.0.0.1:" + std::to_string(app.port()) + "\r\n";
  const std::string refusal =
      "Failed to parse the request body as JSON: nested deeper than 256 levels";
  struct Case {
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"/api/launch-browser", nested_arrays(57000)},
      {"/api/launch-browser", nested_objects(57000)},
      {"/api/jobs/cancel", nested_arrays(257)},
      {"/api/batches/undo", "{\"id\":" + nested_objects(30000) + "}"},
  };
  for (const auto& c : cases) {
    std::string answer =
        raw_http(app.port(), "POST " + std::string(c.path) + " HTTP/1.1\r\n" + host +
                                 "Content-Type: application/json\r\n" +
                                 "Content-Length: " + std::to_string(c.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + c.body);
    EXPECT_EQ(raw_status(answer), 400) << c.path;
    EXPECT_EQ(raw_body(answer), refusal) << c.path;
    EXPECT_EQ(raw_status(raw_http(
                  app.port(), "GET /api/health HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n")),
              200)
        << c.path;
  }
}

}  // namespace
}  // namespace sembrani::http
