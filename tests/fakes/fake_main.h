// What the fakes' executables share: stop signals, scenario files and the one "PORT <n>" line.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace sembrani::fakes
