// What the send-history list costs beside the cheapest route of the same program: the median
// time of GET /api/batches with 80 batches of 60 records each against GET /api/health, both over
// one keep-alive HTTP connection to the in-process server (as the page's requests go),
// interleaved in one run. For scale it also times the two handlers alone and what the list used
// to do on top of its query: parse every listed batch's records only to count them.
//
//   build-*/bench/bench_history_list [iterations]   (default 300)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/health.h"
#include "bench_util.h"
#include "daily/calls.h"
#include "db/accounts.h"
#include "jobs/history.h"
#include "support/handler_kit.h"
#include "support/helpers.h"
#include "support/test_app.h"
#include "util/text.h"

using namespace sembrani;
using Steady = std::chrono::steady_clock;

namespace {

using bench::elapsed_ms;
using bench::median;

// The query in parse_all repeats this number as LIMIT 80, so the two must change together: with 90
// batches it would still count 4800 records, not the expected 5400, and throw.
constexpr int kBatches = 80;
constexpr int kRecordsPerBatch = 60;

// One keep-alive connection that sends GETs and reads each answer by its Content-Length.
class Connection {
 public:
  explicit Connection(std::uint16_t port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With Nagle's algorithm off, a small request leaves at once instead of waiting for an
    // acknowledgement, a wait that would otherwise be timed as part of the route.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot connect");
  }
  ~Connection() { ::close(fd_); }

  // The body of a 200 answer.
  std::string get(const std::string& path) {
    std::string head = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                       "\r\nAccept: application/json\r\n\r\n";
    // A short send counts as failure, since half a request would leave the server waiting.
    // MSG_NOSIGNAL turns a connection the peer has closed into an error here instead of a SIGPIPE
    // that ends the program.
    if (::send(fd_, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size()))
      throw std::runtime_error("send failed");
    std::size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos) fill();
    // Lower case lets the status line and the header name match however the server spells them,
    // which is why the literals below are in lower case.
    std::string headers = ascii_lower(buf_.substr(0, end));
    if (!headers.starts_with("http/1.1 200")) throw std::runtime_error("GET " + path + " failed");
    // The leading line break ties the match to the start of a header line. The 18 skipped below is
    // its 2 characters plus the 16 of the name, colon and space; stoul then stops at the next line
    // break.
    auto at = headers.find("\r\ncontent-length: ");
    if (at == std::string::npos) throw std::runtime_error("no Content-Length");
    std::size_t length = std::stoul(headers.substr(at + 18));
    while (buf_.size() < end + 4 + length) fill();
    std::string body = buf_.substr(end + 4, length);
    // Removes exactly one answer, so that the next get starts at a status line. With end at 120
    // and a length of 50, the body is bytes 124 to 173 and 174 bytes go; if they stayed, the next
    // call would return this body again.
    buf_.erase(0, end + 4 + length);
    return body;
  }

 private:
  void fill() {
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // Both an orderly close (0) and an error (-1) throw, so the loops in get cannot spin on a dead
    // connection.
    if (n <= 0) throw std::runtime_error("connection closed");
    buf_.append(chunk, static_cast<std::size_t>(n));
  }

  std::uint16_t port_;
  int fd_ = -1;
  // Bytes received but not yet handed out; between two calls of get it holds nothing of the
  // earlier answer.
  std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 300;
  // Text that is not a number gives 0 from atoi; at least one round is needed because median
  // indexes into its vector and must not get an empty one.
  if (iterations < 1) iterations = 1;

  testing::TestApp app;
  const db::Storage& storage = app.state().storage;
  auto account = db::resolve_active_account(storage);
  if (!account) throw std::runtime_error(account.error().message);
  for (int b = 0; b < kBatches; ++b) {
    std::vector<json> records;
    for (int r = 0; r < kRecordsPerBatch; ++r)
      records.push_back(daily::daily_batch_record(fmt::format("act-{:04}-{:03}", b, r),
                                                  fmt::format("2026-03-{:02}", r % 28 + 1), "08:00",
                                                  "09:30")
                            .stored());
    // The minute wraps at 60, so batches 60 to 79 share their times with 0 to 19, while the ids
    // stay distinct: b = 7 gives job_1780000000007_ab07.
    auto saved = testing::save_batch(
        storage, fmt::format("job_17800000{:05}_ab{:02}", b, b), account->id, "daily_push",
        fmt::format("Kirim {} Kegiatan Harian (Maret)", kRecordsPerBatch),
        fmt::format("2026-03-01T00:{:02}:00.000000+00:00", b % 60), records);
    if (!saved) throw std::runtime_error(saved.error());
  }

  Connection connection(app.port());
  auto get = [&](const std::string& path) { return connection.get(path).size(); };
  // Checks the setup before anything is timed: a list cut to fewer than 80 batches would make the
  // route look cheaper than it is.
  if (parse_json(connection.get("/api/batches")).value_or(json())["batches"].size() != kBatches)
    throw std::runtime_error("the list does not hold every batch");

  // The old list's extra work: every listed batch's records parsed to count them.
  auto parse_all = [&] {
    auto total = storage.with([](SQLite::Database& db) {
      SQLite::Statement q(db, "SELECT records_json FROM batches ORDER BY created_at DESC LIMIT 80");
      std::size_t n = 0;
      while (q.executeStep()) n += parse_json(q.getColumn(0).getString()).value_or(json()).size();
      return n;
    });
    // Records that fail to parse add nothing to the sum, so a total other than 80 * 60 = 4800
    // reveals them.
    if (!total || *total != std::size_t{kBatches} * kRecordsPerBatch)
      throw std::runtime_error("the records could not be parsed");
  };

  for (int i = 0; i < 20; ++i) get("/api/health"), get("/api/batches");  // warm up
  std::vector<double> health, list, parse, health_call, list_call;
  // Both requests are built once, outside the loop, so the handler timings leave out the cost of
  // making them.
  const http::Request health_req = testing::make_request({"GET", "/api/health", {}, {}});
  const http::Request list_req = testing::make_request({"GET", "/api/batches", {}, {}});
  app::AppState& state = app.state();
  const jobs::HistoryContext history{state.storage, state.cdp, state.undo_kinds, state.job_env()};
  std::size_t list_bytes = 0;
  // Each round times all five in turn, so a spell of slowness on the machine falls on every series
  // and the ratio stays meaningful.
  for (int i = 0; i < iterations; ++i) {
    auto start = Steady::now();
    get("/api/health");
    health.push_back(elapsed_ms(start));
    start = Steady::now();
    list_bytes = get("/api/batches");
    list.push_back(elapsed_ms(start));
    start = Steady::now();
    parse_all();
    parse.push_back(elapsed_ms(start));
    start = Steady::now();
    (void)app::handle_health(app.state(), health_req);
    health_call.push_back(elapsed_ms(start));
    start = Steady::now();
    (void)jobs::handle_batches_list(history, list_req);
    list_call.push_back(elapsed_ms(start));
  }

  // median sorts a copy and takes the element at size / 2: for 300 rounds that is index 150, the
  // upper of the two middle values.
  double h = median(health), l = median(list), p = median(parse);
  std::printf("%d batches of %d records, %d iterations, list reply %zu bytes\n", kBatches,
              kRecordsPerBatch, iterations, list_bytes);
  std::printf("GET /api/health   median %.3f ms\n", h);
  std::printf("GET /api/batches  median %.3f ms  (%.1fx health)\n", l, l / h);
  std::printf("parsing the records the old list parsed: median %.3f ms\n", p);
  double hc = median(health_call), lc = median(list_call);
  std::printf("handlers alone: health %.3f ms, list %.3f ms\n", hc, lc);
  return 0;
}
