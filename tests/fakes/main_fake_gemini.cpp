// The fake Gemini endpoint as a program, for tests that run the server and a browser as separate
// processes. Prints "PORT <n>" once listening and serves until SIGTERM or SIGINT.
#include <string>
#include <string_view>

#include "fakes/fake_main.h"
#include "fakes/gemini_fake.h"

namespace {

constexpr const char* kProgram = "fake_gemini";
constexpr const char* kUsage =
    "usage: fake_gemini [--host 127.0.0.1|localhost] [--port N] [--scenario FILE]\n"
    "                   [--reply NAME] [--text T] [--key K]\n"
    "NAME (the default answer): steps, output-text, candidates, fenced, prose, array,\n"
    "no-rhks, rate-limited, refused, blocked, slow. --key accepts only that key.\n"
    "POST /__fake/control takes the scenario object while running; GET /__fake/requests\n"
    "lists the requests.\n";

}  // namespace

int main(int argc, char** argv) {
  nlohmann::json flags = nlohmann::json::object();
  std::string reply, text = "OK";
  auto common = sembrani::fakes::parse_fake_flags(
      argc, argv, kProgram, kUsage, "127.0.0.1",
      [&](std::string_view arg, const std::function<std::string()>& value) {
        if (arg == "--reply")
          reply = value();
        else if (arg == "--text")
          text = value();
        else if (arg == "--key")
          flags["expectKey"] = value();
        else
          return false;
        return true;
      });
  if (!reply.empty()) flags["default"] = {{"reply", reply}, {"text", text}};
  return sembrani::fakes::serve_fake_program<sembrani::fakes::FakeGemini>(kProgram, kUsage, common,
                                                                          flags);
}
