// The fake e-Kinerja service as a program, for tests that run the server and a browser as
// separate processes. Prints "PORT <n>" once listening and serves until SIGTERM or SIGINT.
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes/ekinerja_fake.h"
#include "fakes/fake_main.h"

namespace {

constexpr const char* kProgram = "fake_ekinerja";
constexpr const char* kUsage =
    "usage: fake_ekinerja [--host 127.0.0.1|localhost] [--port N] [--scenario FILE]\n"
    "                     [--state no-adapter|signed-out|signed-in] [--token T]\n"
    "                     [--refresh-token T] [--xsrf V] [--accept-token T]...\n"
    "                     [--accept-sso-tokens] [--sign-in-url URL]\n"
    "Flags apply after the scenario file. POST /__fake/control takes the same scenario\n"
    "object while running; GET /__fake/requests lists what arrived.\n";

}  // namespace

int main(int argc, char** argv) {
  using sembrani::fakes::fake_usage_error;
  std::string host = "127.0.0.1";
  unsigned port = 0;
  nlohmann::json scenario = nlohmann::json::object();
  nlohmann::json flags = nlohmann::json::object();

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
        fake_usage_error(kProgram, "--host must be 127.0.0.1 or localhost", kUsage);
    } else if (arg == "--port") {
      std::string v = value();
      char* end = nullptr;
      port = static_cast<unsigned>(std::strtoul(v.c_str(), &end, 10));
      if (v.empty() || *end || port > 65535)
        fake_usage_error(kProgram, "--port needs a number from 0 to 65535", kUsage);
    } else if (arg == "--scenario") {
      scenario = sembrani::fakes::read_scenario_file(kProgram, value(), kUsage);
    } else if (arg == "--state") {
      flags["state"] = value();
    } else if (arg == "--token") {
      flags["token"] = value();
    } else if (arg == "--refresh-token") {
      flags["refreshToken"] = value();
    } else if (arg == "--xsrf") {
      flags["xsrf"] = value();
    } else if (arg == "--accept-token") {
      flags["acceptTokens"].push_back(value());
    } else if (arg == "--accept-sso-tokens") {
      flags["acceptSsoTokens"] = true;
    } else if (arg == "--sign-in-url") {
      flags["signInUrl"] = value();
    } else {
      fake_usage_error(kProgram, "unknown argument \"" + std::string(arg) + "\"", kUsage);
    }
  }

  sigset_t stop = sembrani::fakes::block_stop_signals();
  sembrani::fakes::FakeEkinerja fake(host, static_cast<std::uint16_t>(port));
  for (const auto* part : {&scenario, &flags})
    if (auto done = fake.load_scenario(*part); !done)
      fake_usage_error(kProgram, done.error(), kUsage);
  sembrani::fakes::print_port(fake.port());
  sembrani::fakes::wait_for_stop_signal(stop);
  return 0;
}
