// The local server's transport against two bare servers answering only GET /api/health with the
// same JSON: a cpp-httplib program (bench_minimal_server) and a Boost.Beast one
// (bench_beast_server). Start-up first: exec to the first answered health request, median of
// `runs` interleaved starts (the test entry point on a fresh data folder each time). Then every
// program runs at once, and in each of `rounds` rounds each is loaded in turn with GET
// /api/health on 1, 16 and 64 keep-alive connections, each connection sending its next request
// once the previous answer is in: requests per second, median and 99th-percentile latency,
// medians over the rounds. Programs loaded one right after the other meet the same machine, so
// the ratios hold even where others' work changes its speed from minute to minute.
//
// Our two programs, the test entry point (tests/test_server) and the program users run
// (`sembrani`, started without a display on a fresh data folder of its own), are loaded twice
// in each round: idle, and with 100 requests waiting on e-Kinerja all along. For those, the
// account's DevTools port is a stand-in that accepts and never answers
// (tests/support/silent_server.h): each e-Kinerja read (GET /api/skp-list) waits there for the
// program's bound on the target list, then fails, and its client sends it again at once, so 100
// are always waiting. An optional last program (another build's test_server, such as the
// previous transport's) is measured like the test entry point.
//
//   bench_transport [runs] [seconds per load] [rounds] [other test_server]
//   bench_transport --at PORT [seconds per load]   (only the idle loads, on a server running)
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "db/storage.h"
#include "support/silent_server.h"

namespace {

using namespace sembrani::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWaiting = 100;
const int kConnections[] = {1, 16, 64};

enum class Kind {
  TestServer,  // takes --data-dir, --port and --cdp-port
  Program,     // the program users run: its data folder is beside its copy, its port on stderr
  Yardstick,   // [port] [extra...]
};

struct Program {
  std::string label;
  std::string path;
  Kind kind;
  std::vector<std::string> extra;  // a yardstick's arguments after its port
};

struct Load {
  double per_second = 0;
  double median_us = 0;
  double p99_us = 0;
  long failures = 0;
};

// A connection whose reads give up after `seconds`, so that a program that starves its health
// route shows failed requests instead of holding the benchmark.
int connect_bounded(int port, int seconds) {
  int fd = connect_to(port);
  timeval limit{seconds, 0};
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

Load load(int port, int connections, double seconds) {
  std::atomic<bool> recording{false}, stop{false};
  std::atomic<long> failures{0};
  std::vector<std::vector<float>> latencies(connections);
  std::vector<std::thread> clients;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&, c] {
      int fd = connect_bounded(port, 3);
      if (fd < 0) {
        ++failures;
        return;
      }
      std::string req = health_request(port), in;
      auto& mine = latencies[c];
      mine.reserve(2'000'000);
      while (!stop) {
        auto t0 = Clock::now();
        if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) <= 0 || read_answer(fd, in) != 200) {
          ++failures;
          break;
        }
        if (recording)
          mine.push_back(std::chrono::duration<float, std::micro>(Clock::now() - t0).count());
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up, not counted
  recording = true;
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  recording = false;
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  stop = true;
  for (auto& t : clients) t.join();
  std::vector<float> all;
  for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  Load out;
  out.failures = failures;
  if (all.empty()) return out;
  std::sort(all.begin(), all.end());
  out.per_second = static_cast<double>(all.size()) / took;
  out.median_us = all[all.size() / 2];
  out.p99_us = all[all.size() * 99 / 100];
  return out;
}

// Keeps `count` e-Kinerja reads waiting in the program: each connection sends its read again as
// soon as it is answered.
class Waiting {
 public:
  Waiting(int port, int count) {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this, port] {
        int fd = connect_bounded(port, 10);
        if (fd < 0) return;
        std::string req = "GET /api/skp-list HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\n\r\n",
                    in;
        while (!stop_ && ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) > 0 &&
               read_answer(fd, in) != 0)
          ++answered_;
        ::close(fd);
      });
  }
  ~Waiting() {
    stop_ = true;
    // Each thread leaves once its read comes back (at most the target-list bound).
    for (auto& t : threads_) t.join();
  }
  long answered() const { return answered_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> answered_{0};
  std::vector<std::thread> threads_;
};

// The first account's DevTools port, set in a fresh data folder before the program starts.
void prepare_data(const fs::path& base, const fs::path& data, int cdp_port) {
  fs::create_directories(data);
  auto storage = sembrani::db::init_storage(base, data, sembrani::Clock{});
  if (!storage) {
    std::fprintf(stderr, "cannot open the storage: %s\n", storage.error().c_str());
    std::exit(1);
  }
  auto done = storage->with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE accounts SET cdp_port = ?1 WHERE id = 'acc_default'");
    q.bind(1, cdp_port);
    q.exec();
  });
  if (!done) {
    std::fprintf(stderr, "cannot set the DevTools port: %s\n", done.error().c_str());
    std::exit(1);
  }
}

struct Running {
  pid_t pid = -1;
  int port = 0;
};

std::string fmt_ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

int threads_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
  return 0;
}

// The program users run, from a copy of its own in `folder` (so its data folder is
// `folder`/data, fresh), without a display; its address is read from its stderr.
Running start_program(const Program& p, const fs::path& folder, int cdp_port) {
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  fs::copy_file(p.path, folder / "sembrani");
  prepare_data(folder, folder / "data", cdp_port);
  const fs::path err = folder / "stderr";
  Running r;
  r.pid = ::fork();
  if (r.pid == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("HOME", (folder / "home").c_str(), 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    int to = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(devnull, 1);
    ::dup2(to, 2);
    std::string exe = (folder / "sembrani").string();
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)");
  auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(20)) {
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    if (std::regex_search(text, m, address)) {
      r.port = std::stoi(m[1]);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (r.port) wait_for_health(r.port, Clock::now());
  return r;
}

Running start_program_of(const Program& p, const fs::path& scratch, int cdp_port) {
  if (p.kind == Kind::Program) return start_program(p, scratch, cdp_port);
  Running r;
  r.port = free_port();
  std::vector<std::string> argv = {p.path};
  if (p.kind == Kind::TestServer) {
    argv.insert(argv.end(), {"--data-dir", (scratch / "data").string(), "--port",
                             std::to_string(r.port), "--cdp-port", std::to_string(cdp_port)});
  } else {
    argv.push_back(std::to_string(r.port));
    argv.insert(argv.end(), p.extra.begin(), p.extra.end());
  }
  r.pid = start(argv);
  wait_for_health(r.port, Clock::now());
  return r;
}

// What one program did in each round at one connection count.
struct Rounds {
  std::vector<Load> loads;
  Load median() const {
    auto of = [&](auto member) {
      std::vector<double> v;
      for (const Load& l : loads) v.push_back(l.*member);
      return sembrani::bench::median(v);
    };
    Load out;
    out.per_second = of(&Load::per_second);
    out.median_us = of(&Load::median_us);
    out.p99_us = of(&Load::p99_us);
    for (const Load& l : loads) out.failures += l.failures;
    return out;
  }
};

// The median over the rounds of a / b, each round's pair measured one right after the other.
double ratio(const Rounds& a, const Rounds& b, bool latency) {
  std::vector<double> v;
  for (std::size_t r = 0; r < a.loads.size() && r < b.loads.size(); ++r)
    v.push_back(latency ? a.loads[r].median_us / b.loads[r].median_us
                        : a.loads[r].per_second / b.loads[r].per_second);
  return v.empty() ? 0 : median(v);
}

void print_row(const std::string& label, const std::string& start_up,
               const std::array<Rounds, 3>& rounds, const std::string& note = "") {
  std::printf("%-36s %9s", label.c_str(), start_up.c_str());
  bool failed = false;
  for (const Rounds& r : rounds) {
    Load l = r.median();
    std::printf(" | %8.0f %6.1f %7.1f", l.per_second, l.median_us, l.p99_us);
    failed = failed || l.failures;
  }
  std::printf("%s%s\n", failed ? "  (failed requests)" : "", note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--at") {
    int port = std::atoi(argv[2]);
    double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
    for (int connections : kConnections) {
      Load l = load(port, connections, seconds);
      std::printf("%2d connections: %10.0f req/s, median %6.1f us, p99 %6.1f us%s\n", connections,
                  l.per_second, l.median_us, l.p99_us, l.failures ? " (failed requests)" : "");
    }
    return 0;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
  int round_count = argc > 3 ? std::atoi(argv[3]) : 5;
  // As many threads as the program's network threads (see ServerLimits::network_threads).
  unsigned network = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u);
  std::vector<Program> programs = {
      {"sembrani (test_server)", SEMBRANI_BENCH_TEST_SERVER, Kind::TestServer, {}},
      {"sembrani (the program, no display)", SEMBRANI_BENCH_PROGRAM, Kind::Program, {}},
      {"bare cpp-httplib", SEMBRANI_BENCH_MINIMAL_SERVER, Kind::Yardstick, {}},
      {"bare Beast, " + std::to_string(network) + " threads",
       SEMBRANI_BENCH_BEAST_SERVER,
       Kind::Yardstick,
       {std::to_string(network)}},
      {"bare Beast, 1 thread", SEMBRANI_BENCH_BEAST_SERVER, Kind::Yardstick, {"1"}},
  };
  if (argc > 4) programs.push_back({"other test_server", argv[4], Kind::TestServer, {}});
  fs::path scratch = fs::temp_directory_path() / ("sembrani-bench-" + std::to_string(::getpid()));
  sembrani::testing::SilentServer browser;  // the account's tab: accepts, never answers

  // Start-up, interleaved; the program users run is measured by the start-up benchmarks.
  std::vector<std::vector<double>> starts(programs.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t p = 0; p < programs.size(); ++p) {
      if (programs[p].kind == Kind::Program) continue;
      int port = free_port();
      std::vector<std::string> args = {programs[p].path};
      if (programs[p].kind == Kind::TestServer) {
        fs::path data = scratch / ("start-" + std::to_string(p) + "-" + std::to_string(i)) / "data";
        args.insert(args.end(), {"--data-dir", data.string(), "--port", std::to_string(port)});
      } else {
        args.push_back(std::to_string(port));
        args.insert(args.end(), programs[p].extra.begin(), programs[p].extra.end());
      }
      starts[p].push_back(ms_to_first_health(args, port));
    }

  // Every program runs at once; in each round each is loaded in turn, so that all of them meet
  // the same machine (others' work on it changes from minute to minute).
  std::vector<Running> running;
  for (std::size_t p = 0; p < programs.size(); ++p)
    running.push_back(
        start_program_of(programs[p], scratch / ("load-" + std::to_string(p)), browser.port()));
  std::vector<std::array<Rounds, 3>> idle(programs.size()), waiting(programs.size());
  std::vector<long> answered(programs.size(), 0);
  std::vector<int> threads(programs.size(), 0);
  for (int round = 0; round < round_count; ++round)
    for (std::size_t i = 0; i < std::size(kConnections); ++i)
      for (std::size_t p = 0; p < programs.size(); ++p) {
        idle[p][i].loads.push_back(load(running[p].port, kConnections[i], seconds));
        if (programs[p].kind == Kind::Yardstick) continue;
        Waiting w(running[p].port, kWaiting);
        // Until every read has reached the stand-in once.
        std::size_t before = browser.accepted();
        (void)browser.wait_for_accepted(before + kWaiting, std::chrono::seconds(10));
        waiting[p][i].loads.push_back(load(running[p].port, kConnections[i], seconds));
        threads[p] = std::max(threads[p], threads_of(running[p].pid));
        answered[p] += w.answered();
      }
  for (const Running& r : running) end(r.pid);

  std::printf(
      "runs %d; %d rounds of %.1f s per load; %d e-Kinerja reads waiting in the \"waiting\""
      " rows; medians over the rounds\n\n",
      runs, round_count, seconds, kWaiting);
  std::printf("%-36s %9s", "program", "start-up");
  for (int c : kConnections) std::printf(" | %2d conn.: req/s  med us  p99 us", c);
  std::printf("\n");
  for (std::size_t p = 0; p < programs.size(); ++p) {
    print_row(programs[p].label, starts[p].empty() ? "-" : fmt_ms(median(starts[p])), idle[p]);
    if (programs[p].kind != Kind::Yardstick)
      print_row("  the same, " + std::to_string(kWaiting) + " waiting", "", waiting[p],
                "  (" + std::to_string(answered[p]) + " reads answered meanwhile, up to " +
                    std::to_string(threads[p]) + " threads)");
  }

  auto ratios = [&](const std::string& what, const std::array<Rounds, 3>& of,
                    const std::array<Rounds, 3>& to, bool latency = false) {
    std::printf("%-66s", what.c_str());
    for (std::size_t i = 0; i < std::size(kConnections); ++i)
      std::printf("  %5.2f", ratio(of[i], to[i], latency));
    std::printf("   (1 / 16 / 64 connections)\n");
  };
  std::printf(
      "\nratios of throughput (of the median latency where it says so), medians of the "
      "rounds\n");
  for (std::size_t ours : {0, 1}) {
    const std::string& us = programs[ours].label;
    ratios(us + " / bare cpp-httplib", idle[ours], idle[2]);
    ratios(us + " / " + programs[3].label, idle[ours], idle[3]);
    ratios(us + " / bare Beast, 1 thread", idle[ours], idle[4]);
    ratios(us + ", waiting / idle", waiting[ours], idle[ours]);
    ratios(us + ", waiting / idle, median latency", waiting[ours], idle[ours], true);
  }
  if (programs.size() > 5) {
    ratios("sembrani (test_server) / other test_server", idle[0], idle[5]);
    std::printf("start-up of sembrani / other test_server: %.2f\n",
                median(starts[0]) / median(starts[5]));
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
