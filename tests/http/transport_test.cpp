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

#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "fakes/chromium.h"
#include "http/server.h"
#include "support/ekinerja_app.h"
#include "support/helpers.h"
#include "support/silent_server.h"
#include "support/test_app.h"
#include "support/virtual_time.h"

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
  std::optional<std::string> answer(bool to_head = false,
                                    std::chrono::milliseconds bound = kBound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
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

// Handlers that wait until the test opens the gate, counted while they are inside.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(m_);
    ++inside_;
    changed_.notify_all();
    changed_.wait_for(lock, kBound, [&] { return open_; });
  }
  // True once `n` have come in; false when the bound passed first.
  bool wait_inside(int n) {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, kBound, [&] { return inside_ >= n; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  int inside_ = 0;
  bool open_ = false;
};

Reply echo_json_body(const Request& r) {
  auto body = read_json_body(r);
  if (!body) return std::move(body).error();
  return json_ok({{"got", std::move(*body)}});
}

// Health never waits and is answered on the network thread; /api/json-here reads its body there
// too (when it is all in); the others run on workers.
std::vector<Route> transport_routes() {
  return {
      {Method::Get, "/api/health", [](const Request&) { return json_ok(); }, Waits::Never},
      {Method::Get, "/api/query",
       [](const Request& r) {
         return json_ok({{"query", r.query}});
       }},
      {Method::Post, "/api/json", [](const Request& r) { return echo_json_body(r); }},
      {Method::Post, "/api/json-here", [](const Request& r) { return echo_json_body(r); },
       Waits::Never},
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
  // The body [1,2] in two chunks.
  auto chunked = [&](const std::string& path) {
    return "POST " + path + " HTTP/1.1\r\n" + s.host() +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
           "3\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n";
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
      {"a body read on the network thread, a large one, then a GET",
       post("/api/json-here", R"({"n":1})") + post("/api/json-here", "[" + big + "1]") + get("n=3"),
       {false, false, false},
       {R"({"got":{"n":1},"ok":true})", R"({"got":[1],"ok":true})",
        R"({"ok":true,"query":"n=3"})"}},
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
       chunked("/api/json") + get("n=2"),
       {false, false},
       {R"({"got":[1,2],"ok":true})", R"({"ok":true,"query":"n=2"})"}},
      {"a chunked body to a route that never waits, then a GET",
       chunked("/api/json-here") + get("n=2"),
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

TEST(Transport, HandlersThatWaitHoldAWorkerEachAndNeverTheNetworkThread) {
  Gate gate;
  std::vector<Route> wait_route = {{Method::Get, "/api/wait", [&](const Request&) {
                                      gate.pass();
                                      return json_ok({{"waited", true}});
                                    }}};
  // One network thread for every connection, three workers, and a body deadline longer than the
  // bound of the test: a body waited for on the network thread would hold every connection.
  ServerLimits limits;
  limits.network_threads = 1;
  limits.workers = 3;
  limits.body_deadline = 2 * kBound;
  OwnServer s(limits, std::move(wait_route));
  const std::string wait = "GET /api/wait HTTP/1.1\r\n" + s.host() + "\r\n";
  const std::string health = "GET /api/health HTTP/1.1\r\n" + s.host() + "\r\n";

  // Four wait: three on the workers, the fourth in turn.
  std::vector<std::unique_ptr<Socket>> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.push_back(std::make_unique<Socket>(s.port()));
    ASSERT_TRUE(waiters.back()->send(wait));
  }
  ASSERT_TRUE(gate.wait_inside(3));
  // A body that stalls half-way, sent to a route that reads bodies on the network thread.
  Socket stalled(s.port());
  stalled.send("POST /api/json-here HTTP/1.1\r\n" + s.host() +
               "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n[1,2,");
  // Pipelined behind a waiting request, an answer that needs no worker still comes second.
  Socket pipelined(s.port());
  ASSERT_TRUE(pipelined.send(wait + health));

  // Every worker waits, and the network thread still answers.
  for (int i = 0; i < 3; ++i) {
    Socket fresh(s.port());
    fresh.send(health);
    auto answer = fresh.answer();
    ASSERT_TRUE(answer) << i;
    EXPECT_EQ(raw_status(*answer), 200) << i;
  }

  gate.open();
  for (auto& w : waiters) {
    auto done = w->answer();
    ASSERT_TRUE(done);
    EXPECT_EQ(raw_body(*done), R"({"ok":true,"waited":true})");
  }
  auto first = pipelined.answer();
  auto second = pipelined.answer();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(raw_body(*first), R"({"ok":true,"waited":true})");
  EXPECT_EQ(raw_body(*second), R"({"ok":true})");
}

TEST(Transport, StopWaitsForTheHandlersStillRunning) {
  Gate gate;
  std::atomic<bool> finished{false};
  std::vector<Route> routes = {{Method::Get, "/api/wait", [&](const Request&) {
                                  gate.pass();
                                  finished = true;
                                  return json_ok();
                                }}};
  std::atomic<std::uint16_t> port{0};
  LocalServer server(port, Router(std::move(routes)));
  ASSERT_TRUE(server.bind(0));
  std::atomic<bool> finished_when_serve_returned{false};
  std::thread serving([&] {
    server.serve();
    finished_when_serve_returned = finished.load();
  });
  while (!server.running()) std::this_thread::sleep_for(1ms);
  Socket waiter(port.load());
  waiter.send("GET /api/wait HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port.load()) +
              "\r\n\r\n");
  ASSERT_TRUE(gate.wait_inside(1));
  server.stop();
  gate.open();
  serving.join();
  EXPECT_TRUE(finished_when_serve_returned);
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
      {"a body that stalls half-way, to a route that never waits",
       "POST /api/json-here HTTP/1.1\r\n" + s.host() +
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
  for (const char* path : {"/api/json", "/api/json-here"}) {
    Socket sock(s.port());
    sock.send("POST " + std::string(path) + " HTTP/1.1\r\n" + s.host() + head);
    auto go_on = sock.answer();
    ASSERT_TRUE(go_on) << path;
    EXPECT_EQ(raw_status(*go_on), 100) << path;
    sock.send("[7]");
    auto answer = sock.answer();
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(raw_body(*answer), R"({"got":[7],"ok":true})") << path;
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

// What the page asks while other requests wait, each on a connection of its own: every one is
// answered, within a bound far shorter than the waits (20 s, the page's bound on an e-Kinerja
// read), so an answer that came only after them fails.
void expect_the_page_answered(std::uint16_t port, const std::string& while_what) {
  struct Probe {
    const char* target;
    const char* has;  // a text of the answer's body
  };
  const Probe probes[] = {
      {"/api/health", R"("ok":true)"},
      // Its status reads the tab (none listens here), then the cached token.
      {"/api/status", R"("mode":"token")"},
      {"/api/jobs/status", R"({"job":null,"ok":true})"},
      {"/", "<!doctype html>"},
  };
  for (const auto& p : probes) {
    Socket sock(port);
    sock.send("GET " + std::string(p.target) +
              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    auto answer = sock.answer(false, 10s);
    ASSERT_TRUE(answer) << while_what << ": " << p.target << " got no answer";
    EXPECT_EQ(raw_status(*answer), 200) << while_what << ": " << p.target;
    EXPECT_NE(raw_body(*answer).find(p.has), std::string::npos)
        << while_what << ": " << p.target << "\n"
        << raw_body(*answer).substr(0, 300);
  }
}

TEST(Transport, ThePageIsAnsweredWhileAHundredRequestsWaitOnEkinerja) {
  // e-Kinerja accepts and never answers; the account has no browser and a cached token, so every
  // read goes to it directly and waits there.
  testing::SilentServer ekinerja;
  auto settings = testing::test_settings();
  settings.ekinerja_origin = ekinerja.origin();
  TestApp app(settings, {}, [](std::chrono::milliseconds) {});
  auto account = db::resolve_active_account(app.state().storage);
  ASSERT_TRUE(account);
  const std::int64_t no_browser = fakes::unused_port();
  ASSERT_TRUE(app.state().storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE accounts SET cdp_port = ?1 WHERE id = ?2");
    q.bind(1, no_browser);
    q.bind(2, account->id);
    q.exec();
  }));
  cdp::token_cache_put(app.state().cdp.tokens, no_browser, "token-silent", std::nullopt,
                       std::nullopt);

  std::vector<std::unique_ptr<Socket>> waiting;
  for (int i = 0; i < 100; ++i) {
    waiting.push_back(std::make_unique<Socket>(app.port()));
    ASSERT_TRUE(waiting.back()->send("GET /api/skp-list HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(app.port()) + "\r\n\r\n"));
  }
  ASSERT_TRUE(ekinerja.wait_for_accepted(100, kBound)) << ekinerja.accepted();
  expect_the_page_answered(app.port(), "100 reads waiting on e-Kinerja");

  // e-Kinerja goes away: every waiting read fails at once and is answered.
  ekinerja.release();
  for (auto& w : waiting) {
    auto answer = w->answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(raw_status(*answer), 502);
  }
}

TEST(Transport, ThePageIsAnsweredWhileThirtyTwoSyncsPollTheirQueue) {
  // Each sync's queue never finishes, and each wait between its polls holds its request until
  // the gate opens; then the waits run out on virtual time.
  testing::VirtualTime time;
  Gate gate;
  testing::EkinerjaApp e(fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(),
                         [&gate, after = time.sleeper()](std::chrono::milliseconds d) {
                           gate.pass();
                           after(d);
                         });
  e.model.script_jobs("pmm", {fakes::Answer::envelope({{"status", "running"}})});
  const std::string body = R"({"skpId":"skp-2026"})";
  std::vector<std::unique_ptr<Socket>> syncing;
  for (int i = 0; i < 32; ++i) {
    syncing.push_back(std::make_unique<Socket>(e.app.port()));
    ASSERT_TRUE(syncing.back()->send(
        "POST /api/pmm/sinkro HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(e.app.port()) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body));
  }
  ASSERT_TRUE(gate.wait_inside(32));
  expect_the_page_answered(e.app.port(), "32 syncs polling");

  gate.open();
  for (auto& s : syncing) {
    auto answer = s->answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(raw_status(*answer), 202) << raw_body(*answer);
  }
}

}  // namespace
}  // namespace sembrani::http
