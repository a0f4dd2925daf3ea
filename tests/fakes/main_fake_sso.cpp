// The fake single sign-on as a program, for tests that run the server and a browser as separate
// processes. Prints "PORT <n>" once listening and serves until SIGTERM or SIGINT.
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes/fake_main.h"
#include "fakes/sso_fake.h"

namespace {

constexpr const char* kProgram = "fake_sso";
constexpr const char* kUsage =
    "usage: fake_sso [--host localhost|127.0.0.1] [--port N] [--scenario FILE]\n"
    "                [--refresh-token T]... [--access-lifetime S] [--refresh-lifetime S]\n"
    "Flags apply after the scenario file. POST /__fake/control takes the same scenario\n"
    "object while running; GET /__fake/requests and GET /__fake/issued list what happened.\n";

unsigned number(const std::string& text, unsigned max, const char* flag) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end || v > max)
    sembrani::fakes::fake_usage_error(
        kProgram, std::string(flag) + " needs a number from 0 to " + std::to_string(max), kUsage);
  return static_cast<unsigned>(v);
}

}  // namespace

int main(int argc, char** argv) {
  using sembrani::fakes::fake_usage_error;
  std::string host = "localhost";
  unsigned port = 0;
  nlohmann::json scenario = nlohmann::json::object();
  nlohmann::json flags = nlohmann::json::object();
  std::optional<unsigned> access, refresh;

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fake_usage_error(kProgram, std::string(arg) + " needs a value", kUsage);
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--host") {
      host = value();
      if (host != "127.0.0.1" && host != "localhost")
        fake_usage_error(kProgram, "--host must be localhost or 127.0.0.1", kUsage);
    } else if (arg == "--port") {
      port = number(value(), 65535, "--port");
    } else if (arg == "--scenario") {
      scenario = sembrani::fakes::read_scenario_file(kProgram, value(), kUsage);
    } else if (arg == "--refresh-token") {
      flags["refreshTokens"].push_back(value());
    } else if (arg == "--access-lifetime") {
      access = number(value(), 1u << 30, "--access-lifetime");
    } else if (arg == "--refresh-lifetime") {
      refresh = number(value(), 1u << 30, "--refresh-lifetime");
    } else {
      fake_usage_error(kProgram, "unknown argument \"" + std::string(arg) + "\"", kUsage);
    }
  }
  if (access || refresh)
    flags["lifetimes"] = {{"access", access.value_or(300)}, {"refresh", refresh.value_or(1800)}};

  sigset_t stop = sembrani::fakes::block_stop_signals();
  sembrani::fakes::FakeSso fake(host, static_cast<std::uint16_t>(port));
  for (const auto* part : {&scenario, &flags})
    if (auto done = fake.load_scenario(*part); !done)
      fake_usage_error(kProgram, done.error(), kUsage);
  sembrani::fakes::print_port(fake.port());
  sembrani::fakes::wait_for_stop_signal(stop);
  return 0;
}
