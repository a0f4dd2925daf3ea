// What the fakes' executables share: stop signals, scenario files and the one "PORT <n>" line.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sembrani::fakes {

// Called before any thread starts, so that every thread leaves SIGTERM and SIGINT to
// wait_for_stop_signal.
inline sigset_t block_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

inline void wait_for_stop_signal(const sigset_t& set) {
  int sig = 0;
  sigwait(&set, &sig);
}

[[noreturn]] inline void fake_usage_error(const char* program, const std::string& message,
                                          const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", program, message.c_str(), usage);
  std::exit(2);
}

inline nlohmann::json read_scenario_file(const char* program, const std::string& path,
                                         const char* usage) {
  std::ifstream in(path);
  if (!in) fake_usage_error(program, "cannot read " + path, usage);
  std::ostringstream text;
  text << in.rdbuf();
  auto scenario = nlohmann::json::parse(text.str(), nullptr, false);
  if (scenario.is_discarded()) fake_usage_error(program, path + " is not JSON", usage);
  return scenario;
}

inline void print_port(unsigned port) {
  std::printf("PORT %u\n", port);
  std::fflush(stdout);
}

// A whole number from 0 to max, else the usage error naming the flag.
inline unsigned flag_number(const char* program, const char* usage, const std::string& text,
                            unsigned max, std::string_view flag) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end || v > max)
    fake_usage_error(program,
                     std::string(flag) + " needs a number from 0 to " + std::to_string(max), usage);
  return static_cast<unsigned>(v);
}

// The flags every fake program takes (--help, --host, --port, --scenario); any other flag goes
// to `own`, which reads its value through the function it is given and answers false for a flag
// it does not know.
struct FakeProgramFlags {
  std::string host;
  unsigned port = 0;
  nlohmann::json scenario = nlohmann::json::object();
};

using OwnFlag =
    std::function<bool(std::string_view flag, const std::function<std::string()>& value)>;

inline FakeProgramFlags parse_fake_flags(int argc, char** argv, const char* program,
                                         const char* usage, std::string default_host,
                                         const OwnFlag& own) {
  FakeProgramFlags out;
  out.host = std::move(default_host);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::function<std::string()> value = [&]() -> std::string {
      if (i + 1 >= argc) fake_usage_error(program, std::string(arg) + " needs a value", usage);
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else if (arg == "--host") {
      out.host = value();
      if (out.host != "127.0.0.1" && out.host != "localhost")
        fake_usage_error(program, "--host must be 127.0.0.1 or localhost", usage);
    } else if (arg == "--port") {
      out.port = flag_number(program, usage, value(), 65535, "--port");
    } else if (arg == "--scenario") {
      out.scenario = read_scenario_file(program, value(), usage);
    } else if (!own(arg, value)) {
      fake_usage_error(program, "unknown argument \"" + std::string(arg) + "\"", usage);
    }
  }
  return out;
}

// Starts the fake, applies the scenario file and then the flags, runs before_serving (when
// given) on it, prints "PORT <n>" and serves until SIGTERM or SIGINT.
template <class Fake>
int serve_fake_program(const char* program, const char* usage, const FakeProgramFlags& common,
                       const nlohmann::json& flags,
                       const std::function<void(Fake&)>& before_serving = {}) {
  sigset_t stop = block_stop_signals();
  Fake fake(common.host, static_cast<std::uint16_t>(common.port));
  for (const auto* part : {&common.scenario, &flags})
    if (auto done = fake.load_scenario(*part); !done)
      fake_usage_error(program, done.error(), usage);
  if (before_serving) before_serving(fake);
  print_port(fake.port());
  wait_for_stop_signal(stop);
  return 0;
}

}  // namespace sembrani::fakes
