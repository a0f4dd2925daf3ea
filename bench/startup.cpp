// Start-up time: from exec to the first answered GET /api/health, for the program's real start-up
// (tests/test_server: data folder, storage with schema, server thread; the daily copy follows on
// its own thread) and for a minimal cpp-httplib program, as medians and their ratios in one run.
// Two kinds of start: fresh (a new data folder every run: the database is created) and second (one
// data folder started before, as on every later start of the program).
//
//   bench_startup [runs] [test_server path] [minimal_server path]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// One GET /api/health; true when a 200 came back.
bool health(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[256];
    ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    ok = n > 12 && std::string(buf, static_cast<size_t>(n)).starts_with("HTTP/1.1 200");
  }
  ::close(fd);
  return ok;
}

double run_once(const std::vector<std::string>& argv, int port) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  while (!health(port)) {
    if (Clock::now() - t0 > std::chrono::seconds(20)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  std::string program = argc > 2 ? argv[2] : SEMBRANI_BENCH_TEST_SERVER;
  std::string minimal = argc > 3 ? argv[3] : SEMBRANI_BENCH_MINIMAL_SERVER;
  fs::path scratch = fs::temp_directory_path() / ("sembrani-bench-" + std::to_string(::getpid()));
  std::vector<double> fresh, second, base;
  fs::path kept = scratch / "kept";  // the folder of the second starts, made by one start first
  {
    int p = free_port();
    run_once({program, "--data-dir", kept.string(), "--port", std::to_string(p)}, p);
  }
  for (int i = 0; i < runs; ++i) {
    fs::path data = scratch / std::to_string(i);  // a fresh data folder: the full first start
    int p1 = free_port();
    fresh.push_back(
        run_once({program, "--data-dir", data.string(), "--port", std::to_string(p1)}, p1));
    int p2 = free_port();
    second.push_back(
        run_once({program, "--data-dir", kept.string(), "--port", std::to_string(p2)}, p2));
    int p3 = free_port();
    base.push_back(run_once({minimal, std::to_string(p3)}, p3));
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  double f = median(fresh), n = median(second), b = median(base);
  std::printf("runs %d\n", runs);
  std::printf("sembrani fresh start to first health answer:  median %.2f ms  ratio %.2f\n", f,
              f / b);
  std::printf("sembrani second start to first health answer: median %.2f ms  ratio %.2f\n", n,
              n / b);
  std::printf("minimal cpp-httplib server:                   median %.2f ms\n", b);
  return 0;
}
