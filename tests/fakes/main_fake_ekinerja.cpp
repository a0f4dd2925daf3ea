// The fake e-Kinerja service as a program, for tests that run the server and a browser as
// separate processes. Prints "PORT <n>" once listening and serves until SIGTERM or SIGINT.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fakes/ekinerja_fake.h"
#include "fakes/ekinerja_model.h"
#include "fakes/fake_main.h"

namespace {

constexpr const char* kProgram = "fake_ekinerja";
constexpr const char* kUsage =
    "usage: fake_ekinerja [--host 127.0.0.1|localhost] [--port N] [--scenario FILE]\n"
    "                     [--state no-adapter|signed-out|signed-in] [--token T]\n"
    "                     [--refresh-token T] [--xsrf V] [--accept-token T]...\n"
    "                     [--accept-sso-tokens] [--sign-in-url URL] [--model FILE]\n"
    "Flags apply after the scenario file. POST /__fake/control takes the same scenario\n"
    "object while running; GET /__fake/requests lists what arrived. --model serves the\n"
    "stateful model of one employee from a store file (tests/fakes/fixtures/*.json).\n";

}  // namespace

int main(int argc, char** argv) {
  nlohmann::json flags = nlohmann::json::object();
  std::unique_ptr<sembrani::fakes::EkinerjaModel> model;  // outlives the fake it serves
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
        else if (arg == "--model") {
          auto store = sembrani::fakes::read_scenario_file(kProgram, value(), kUsage);
          if (!store.is_object())
            sembrani::fakes::fake_usage_error(kProgram, "--model needs a JSON object", kUsage);
          model = std::make_unique<sembrani::fakes::EkinerjaModel>(std::move(store));
        } else
          return false;
        return true;
      });
  return sembrani::fakes::serve_fake_program<sembrani::fakes::FakeEkinerja>(
      kProgram, kUsage, common, flags, [&](sembrani::fakes::FakeEkinerja& fake) {
        if (model) model->install(fake);
      });
}
