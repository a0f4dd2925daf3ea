// The local server's transport against two bare servers answering only GET /api/health with the
// same JSON: a cpp-httplib program (bench_minimal_server) and a Boost.Beast one
// (bench_beast_server). In one run, for each program: start-up (exec to the first answered
// health request, median of `runs` interleaved starts; the test entry point on a fresh data
// folder each time), then GET /api/health on 1, 16 and 64 keep-alive connections, each
// connection sending its next request once the previous answer is in: requests per second,
// median and 99th-percentile latency.
//
// Our two programs, the test entry point (tests/test_server) and the program users run
// (`sembrani`, started without a display on a fresh data folder of its own), are measured twice:
// idle, and with 100 requests waiting on e-Kinerja all along. For those, the account's DevTools
// port is a stand-in that accepts and never answers (tests/support/silent_server.h): each
// e-Kinerja read (GET /api/skp-list) waits there for the program's bound on the target list, then
// fails, and its client sends it again at once, so 100 are always waiting. An optional last
// program (another build's test_server, such as the previous transport's) is measured like the
// test entry point.
//
//   bench_transport [runs] [seconds per load] [other test_server]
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

Load load(int port, int connections, double seconds) {
  std::atomic<bool> recording{false}, stop{false};
  std::atomic<long> failures{0};
  std::vector<std::vector<float>> latencies(connections);
  std::vector<std::thread> clients;
  for (int c = 0; c < connections; ++c) {
    clients.emplace_back([&, c] {
      int fd = connect_to(port);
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
        int fd = connect_to(port);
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

void print_row(const std::string& label, const std::string& start_up, const Load* loads,
               const std::string& note = "") {
  std::printf("%-36s %9s", label.c_str(), start_up.c_str());
  bool failed = false;
  for (std::size_t i = 0; i < std::size(kConnections); ++i) {
    std::printf(" | %8.0f %6.1f %7.1f", loads[i].per_second, loads[i].median_us, loads[i].p99_us);
    failed = failed || loads[i].failures;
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
  double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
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
  if (argc > 3) programs.push_back({"other test_server", argv[3], Kind::TestServer, {}});
  fs::path scratch = fs::temp_directory_path() / ("sembrani-bench-" + std::to_string(::getpid()));
  sembrani::testing::SilentServer browser;  // the account's tab: accepts, never answers

  // Start-up, interleaved; the program users run is measured by the start-up benchmarks.
  std::vector<std::vector<double>> starts(programs.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t p = 0; p < programs.size(); ++p) {
      if (programs[p].kind == Kind::Program) continue;
      int port = free_port();
      std::vector<std::string> args = {programs[p].path};
      if (programs[p].kind == Kind::TestServer)
        args.insert(
            args.end(),
            {"--data-dir",
             (scratch / ("start-" + std::to_string(p) + "-" + std::to_string(i)) / "data").string(),
             "--port", std::to_string(port)});
      else {
        args.push_back(std::to_string(port));
        args.insert(args.end(), programs[p].extra.begin(), programs[p].extra.end());
      }
      starts[p].push_back(ms_to_first_health(args, port));
    }

  std::printf("runs %d, %.1f s per load; %d e-Kinerja reads waiting in the \"waiting\" rows\n\n",
              runs, seconds, kWaiting);
  std::printf("%-36s %9s", "program", "start-up");
  for (int c : kConnections) std::printf(" | %2d conn.: req/s  med us  p99 us", c);
  std::printf("\n");

  std::vector<std::array<Load, 3>> idle(programs.size()), waiting(programs.size());
  for (std::size_t p = 0; p < programs.size(); ++p) {
    Running r =
        start_program_of(programs[p], scratch / ("load-" + std::to_string(p)), browser.port());
    for (std::size_t i = 0; i < std::size(kConnections); ++i)
      idle[p][i] = load(r.port, kConnections[i], seconds);
    std::string start_up = starts[p].empty() ? "-" : fmt_ms(median(starts[p]));
    print_row(programs[p].label, start_up, idle[p].data());
    if (programs[p].kind != Kind::Yardstick) {
      long answered = 0;
      int threads = 0;
      {
        Waiting w(r.port, kWaiting);
        std::size_t before = browser.accepted();
        // Until every read has reached the stand-in once.
        auto t0 = Clock::now();
        while (browser.accepted() < before + kWaiting &&
               Clock::now() - t0 < std::chrono::seconds(10))
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (std::size_t i = 0; i < std::size(kConnections); ++i)
          waiting[p][i] = load(r.port, kConnections[i], seconds);
        threads = threads_of(r.pid);
        answered = w.answered();
      }
      print_row("  the same, " + std::to_string(kWaiting) + " waiting", "", waiting[p].data(),
                "  (" + std::to_string(answered) + " reads answered meanwhile, " +
                    std::to_string(threads) + " threads)");
    }
    end(r.pid);
  }

  auto ratios = [&](const std::string& what, const std::array<Load, 3>& of,
                    const std::array<Load, 3>& to, bool latency = false) {
    std::printf("%-62s", what.c_str());
    for (std::size_t i = 0; i < std::size(kConnections); ++i)
      std::printf("  %5.2f", latency ? of[i].median_us / to[i].median_us
                                     : of[i].per_second / to[i].per_second);
    std::printf("   (1 / 16 / 64 connections)\n");
  };
  std::printf("\nratios of throughput, and of the median latency where it says so\n");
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
