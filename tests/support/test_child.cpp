#include "support/test_child.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace sembrani::testing {

namespace {

constexpr const char* kChildVariable = "SEMBRANI_TEST_CHILD";

}  // namespace

bool in_test_child() {
  // Read only: the variable is set for the child at its start, never changed.
  const char* value = std::getenv(kChildVariable);
  return value && std::string(value) == "1";
}

namespace {

// A loopback port that refuses every connection for as long as this process runs: bound, never
// listening. A port merely found free could be taken by another test's server in the meantime,
// and the "closed" proxy would then answer.
std::uint16_t refusing_port() {
  static const std::uint16_t port = [] {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("no loopback port to hold");
    return ntohs(addr.sin_port);  // fd stays open until the process ends
  }();
  return port;
}

}  // namespace

ChildProcess::Env closed_proxy_environment() {
  std::string proxy = "http://127.0.0.1:" + std::to_string(refusing_port());
  return {{"http_proxy", proxy}, {"https_proxy", proxy}, {"HTTPS_PROXY", proxy},
          {"all_proxy", proxy},  {"ALL_PROXY", proxy},   {"no_proxy", ""},
          {"NO_PROXY", ""}};
}

ChildRun rerun_in_child(ChildProcess::Env env, std::chrono::milliseconds limit) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  env.emplace_back(kChildVariable, "1");
  ChildProcess child({std::filesystem::read_symlink("/proc/self/exe").string(), filter},
                     std::move(env));
  ChildRun run;
  run.output = child.read_rest(limit);
  auto code = child.wait(std::chrono::seconds(5));
  run.exit_code = code ? *code : child.stop();
  run.output += child.stderr_text();
  return run;
}

}  // namespace sembrani::testing
