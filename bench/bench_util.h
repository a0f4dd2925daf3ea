// What several benchmarks share: medians and timings, a free loopback port, GET /api/health over
// a plain socket, and a program started quietly and ended by its pid. Header only: each bench is
// one program of its own.
#pragma once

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
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sembrani::bench {

using Steady = std::chrono::steady_clock;

inline double elapsed_ms(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median time of `once` in ms over `iterations` runs, after `warm_ups` runs not counted.
inline double median_ms(int warm_ups, int iterations, const std::function<void()>& once) {
  for (int i = 0; i < warm_ups; ++i) once();
  std::vector<double> times;
  for (int i = 0; i < iterations; ++i) {
    auto start = Steady::now();
    once();
    times.push_back(elapsed_ms(start));
  }
  return median(std::move(times));
}

inline int free_port() {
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

// A no-delay connection to 127.0.0.1:port; -1 when none is had.
inline int connect_to(int port) {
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

inline std::string health_request(int port) {
  return "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// Reads one answer with a Content-Length body; its status, 0 when the connection failed.
inline int read_answer(int fd, std::string& in) {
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

// One GET /api/health on a new connection; true when a 200 came back.
inline bool health(int port) {
  int fd = connect_to(port);
  if (fd < 0) return false;
  std::string req = health_request(port), in;
  bool ok = ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) > 0 && read_answer(fd, in) == 200;
  ::close(fd);
  return ok;
}

// Starts argv[0] with its output sent to /dev/null; the child's pid.
inline pid_t start(const std::vector<std::string>& argv) {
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

inline void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Waits (at most 20 s) until the program on the port answers GET /api/health with a 200.
inline void wait_for_health(int port, Steady::time_point since) {
  while (!health(port)) {
    if (Steady::now() - since > std::chrono::seconds(20)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Exec to the first answered health request, in ms; the program is ended after.
inline double ms_to_first_health(const std::vector<std::string>& argv, int port) {
  auto t0 = Steady::now();
  pid_t pid = start(argv);
  wait_for_health(port, t0);
  double ms = elapsed_ms(t0);
  end(pid);
  return ms;
}

}  // namespace sembrani::bench
