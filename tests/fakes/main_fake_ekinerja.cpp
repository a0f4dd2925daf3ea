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
  nlohmann::json flags = nlohmann::json::object();
  auto common = sembrani::fakes::parse_fake_flags(
      argc, argv, kProgram, kUsage, "127.0.0.1",
      [&](std::string_view arg, const std::function<std::string()>& value) {
        if (arg == "--state")
          flags["state"] = value();
        else if (arg == "--token")
          flags["token"] = value();
        else if (arg == "--refresh-token")
          flags["refreshToken"] = value();
        else if (arg == "--xsrf")
          flags["xsrf"] = value();
        else if (arg == "--accept-token")
          flags["acceptTokens"].push_back(value());
        else if (arg == "--accept-sso-tokens")
          flags["acceptSsoTokens"] = true;
        else if (arg == "--sign-in-url")
          flags["signInUrl"] = value();
        else
          return false;
        return true;
      });
  return sembrani::fakes::serve_fake_program<sembrani::fakes::FakeEkinerja>(kProgram, kUsage,
                                                                            common, flags);
}
