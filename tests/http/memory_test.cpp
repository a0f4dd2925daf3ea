// Heads far beyond the limit, sent to the real program (tests/test_server) by a dozen clients at
// once, must leave its resident memory where it was: the server keeps at most the head limit of
// each, answers, and drops the rest as it arrives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/test_app.h"

namespace sembrani {
namespace {

using testing::ChildProcess;
using testing::raw_status;
using testing::TempDir;

// VmRSS of the process in KiB, 0 when it cannot be read.
long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// Sends `head` and then `filler` `repeat` times on one connection from a thread of its own,
// while this thread reads the answer's first bytes; gives what was read (empty: no answer).
std::string send_and_answer(std::uint16_t port, const std::string& head, const std::string& filler,
                            std::size_t repeat) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  std::thread sender([&] {
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) <= 0) return;
    for (std::size_t i = 0; i < repeat; ++i) {
      std::string_view rest = filler;
      while (!rest.empty()) {
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) return;  // the server closed: it has heard enough
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    ::shutdown(fd, SHUT_WR);
  });
  std::string answer;
  char buf[4096];
  while (answer.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_RD);
  sender.join();
  ::close(fd);
  return answer;
}

TEST(ServerMemory, HeadsFarOverTheLimitLeaveResidentMemoryWhereItWas) {
  TempDir dir;
  ChildProcess server({std::string(SEMBRANI_TEST_BIN_DIR) + "/test_server", "--data-dir",
                       (dir.path() / "data").string()});
  std::uint16_t port = server.wait_for_port();
  std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  constexpr int kClients = 12;

  auto at_once = [&](const std::string& head, const std::string& filler, std::size_t repeat) {
    std::vector<std::string> answers(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] { answers[i] = send_and_answer(port, head, filler, repeat); });
    for (auto& c : clients) c.join();
    return answers;
  };

  // First what a legitimate client may send at most, so that the buffers a connection may
  // hold are already in use once before the baseline is read.
  for (const auto& answer :
       at_once("GET /api/health HTTP/1.1\r\n" + host, "X-Line: 100000\r\n", 3800))
    ASSERT_EQ(raw_status(answer), 0) << "the head was never ended: no answer expected yet";
  for (const auto& answer :
       at_once("GET /api/health HTTP/1.1\r\n" + host + "Y: " + std::string(600, 'y') + "\r\n\r\n",
               "", 0))
    ASSERT_EQ(raw_status(answer), 200);
  long before = resident_kib(server.pid());
  ASSERT_GT(before, 0);

  struct Case {
    const char* name;
    std::string head;
    std::string filler;
    std::size_t repeat;
    int status;
  };
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X-Line: " + std::to_string(100000 + i) + "\r\n";
  const Case cases[] = {
      {"a million header lines", "GET /api/health HTTP/1.1\r\n" + host, lines, 1000, 431},
      {"a request line of 64 MiB without end", "GET /api/health?", std::string(65536, 'a'), 1024,
       414},
  };
  for (const auto& c : cases) {
    for (const auto& answer : at_once(c.head, c.filler, c.repeat))
      EXPECT_EQ(raw_status(answer), c.status) << c.name;
    long after = resident_kib(server.pid());
    EXPECT_LT(after - before, 4 * 1024)
        << c.name << ": " << before << " KiB before, " << after << " KiB after";
    // The program still answers.
    auto health = send_and_answer(port, "GET /api/health HTTP/1.1\r\n" + host + "\r\n", "", 0);
    EXPECT_EQ(raw_status(health), 200) << c.name;
  }
  server.stop();
}

}  // namespace
}  // namespace sembrani
