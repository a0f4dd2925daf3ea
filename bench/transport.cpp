// The local server's transport against two bare servers answering only GET /api/health with the
// same JSON: a cpp-httplib program (bench_minimal_server) and a Boost.Beast one
// (bench_beast_server). In one run, for each program: start-up (exec to the first answered
// health request, median of `runs` interleaved starts; the program on a fresh data folder each
// time), then GET /api/health on 1 and on 16 keep-alive connections, each connection sending its
// next request once the previous answer is in: requests per second, median and 99th-percentile
// latency. An optional fourth program (another build's test_server, such as the previous
// transport's) is measured the same way.
//
//   bench_transport [runs] [seconds per load] [other test_server]
//   bench_transport --at PORT [seconds per load]   (only the loads, on a server already running)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

std::string health_request(int port) {
  return "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// Reads one answer with a Content-Length body; its status, 0 when the connection failed.
int read_answer(int fd, std::string& in) {
  in.clear();
  char buf[4096];
  for (;;) {
    auto end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::size_t length = 0;
      for (std::size_t at = 0; at < end;) {
        std::size_t next = in.find("\r\n", at);
        if (next - at > 15 && ::strncasecmp(in.data() + at, "Content-Length:", 15) == 0)
          length = std::strtoul(in.c_str() + at + 15, nullptr, 10);
        at = next + 2;
      }
      if (in.size() >= end + 4 + length) return std::atoi(in.c_str() + 9);
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    in.append(buf, static_cast<std::size_t>(n));
  }
}

bool health(int port) {
  int fd = connect_to(port);
  if (fd < 0) return false;
  std::string req = health_request(port), in;
  bool ok = ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) > 0 && read_answer(fd, in) == 200;
  ::close(fd);
  return ok;
}

struct Program {
  std::string label;
  std::string path;
  bool ours;                       // a test_server: takes --data-dir and --port
  std::vector<std::string> extra;  // a yardstick's arguments after its port
};

std::vector<std::string> argv_of(const Program& p, const fs::path& data, int port) {
  if (p.ours) return {p.path, "--data-dir", data.string(), "--port", std::to_string(port)};
  std::vector<std::string> argv = {p.path, std::to_string(port)};
  argv.insert(argv.end(), p.extra.begin(), p.extra.end());
  return argv;
}

pid_t start(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Exec to the first answered health request, in ms; the process is ended after.
double start_up(const Program& p, const fs::path& data) {
  int port = free_port();
  auto t0 = Clock::now();
  pid_t pid = start(argv_of(p, data, port));
  while (!health(port)) {
    if (Clock::now() - t0 > std::chrono::seconds(20)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  end(pid);
  return ms;
}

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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--at") {
    // Only the loads, against a server already listening on the port.
    int port = std::atoi(argv[2]);
    double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
    for (int connections : {1, 16}) {
      Load l = load(port, connections, seconds);
      std::printf("%2d connections: %10.0f req/s, median %6.1f us, p99 %6.1f us%s\n", connections,
                  l.per_second, l.median_us, l.p99_us, l.failures ? " (failed requests)" : "");
    }
    return 0;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  // As many threads as the program lets serve its sockets at once (see ServerLimits::runners).
  unsigned runners = std::clamp(std::thread::hardware_concurrency() * 2 / 3, 2u, 10u);
  std::vector<Program> programs = {
      {"sembrani (test_server)", SEMBRANI_BENCH_TEST_SERVER, true, {}},
      {"bare cpp-httplib", SEMBRANI_BENCH_MINIMAL_SERVER, false, {}},
      {"bare Beast, " + std::to_string(runners) + " threads",
       SEMBRANI_BENCH_BEAST_SERVER,
       false,
       {std::to_string(runners)}},
      {"bare Beast, 1 thread", SEMBRANI_BENCH_BEAST_SERVER, false, {"1"}},
  };
  if (argc > 3) programs.push_back({"other test_server", argv[3], true, {}});
  fs::path scratch = fs::temp_directory_path() / ("sembrani-bench-" + std::to_string(::getpid()));

  std::vector<std::vector<double>> starts(programs.size());
  for (int i = 0; i < runs; ++i)
    for (std::size_t p = 0; p < programs.size(); ++p)
      starts[p].push_back(start_up(
          programs[p], scratch / ("start-" + std::to_string(p) + "-" + std::to_string(i))));

  std::printf("runs %d, %.1f s per load\n\n", runs, seconds);
  std::printf("%-26s %10s | %-30s | %-30s\n", "program", "start-up", "1 connection",
              "16 connections");
  std::printf("%-26s %10s | %10s %9s %9s | %10s %9s %9s\n", "", "median", "req/s", "median", "p99",
              "req/s", "median", "p99");
  std::vector<Load> one(programs.size()), sixteen(programs.size());
  for (std::size_t p = 0; p < programs.size(); ++p) {
    int port = free_port();
    pid_t pid = start(argv_of(programs[p], scratch / ("load-" + std::to_string(p)), port));
    auto t0 = Clock::now();
    while (!health(port) && Clock::now() - t0 < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    one[p] = load(port, 1, seconds);
    sixteen[p] = load(port, 16, seconds);
    end(pid);
    std::printf("%-26s %7.2f ms | %10.0f %6.1f us %6.1f us | %10.0f %6.1f us %6.1f us%s\n",
                programs[p].label.c_str(), median(starts[p]), one[p].per_second, one[p].median_us,
                one[p].p99_us, sixteen[p].per_second, sixteen[p].median_us, sixteen[p].p99_us,
                one[p].failures + sixteen[p].failures ? "  (failed requests)" : "");
  }
  std::printf("\nthroughput of sembrani / bare cpp-httplib: %.2f (1 connection), %.2f (16)\n",
              one[0].per_second / one[1].per_second, sixteen[0].per_second / sixteen[1].per_second);
  for (std::size_t b : {2, 3})
    std::printf("throughput of sembrani / %s: %.2f (1 connection), %.2f (16)\n",
                programs[b].label.c_str(), one[0].per_second / one[b].per_second,
                sixteen[0].per_second / sixteen[b].per_second);
  if (programs.size() > 4) {
    std::printf("start-up of sembrani / other test_server: %.2f\n",
                median(starts[0]) / median(starts[4]));
    std::printf("throughput of sembrani / other test_server: %.2f (1 connection), %.2f (16)\n",
                one[0].per_second / one[4].per_second,
                sixteen[0].per_second / sixteen[4].per_second);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
