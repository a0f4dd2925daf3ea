// The fake single sign-on as a program, for tests that run the server and a browser as separate
// processes. Prints "PORT <n>" once listening and serves until SIGTERM or SIGINT.
#include <cstdint>
#include <optional>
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

}  // namespace

int main(int argc, char** argv) {
  using sembrani::fakes::flag_number;
  nlohmann::json flags = nlohmann::json::object();
  std::optional<unsigned> access, refresh;
  auto common = sembrani::fakes::parse_fake_flags(
      argc, argv, kProgram, kUsage, "localhost",
      [&](std::string_view arg, const std::function<std::string()>& value) {
        if (arg == "--refresh-token")
          flags["refreshTokens"].push_back(value());
        else if (arg == "--access-lifetime")
          access = flag_number(kProgram, kUsage, value(), 1u << 30, arg);
        else if (arg == "--refresh-lifetime")
          refresh = flag_number(kProgram, kUsage, value(), 1u << 30, arg);
        else
          return false;
        return true;
      });
  if (access || refresh)
    flags["lifetimes"] = {{"access", access.value_or(300)}, {"refresh", refresh.value_or(1800)}};
  return sembrani::fakes::serve_fake_program<sembrani::fakes::FakeSso>(kProgram, kUsage, common,
                                                                       flags);
}
