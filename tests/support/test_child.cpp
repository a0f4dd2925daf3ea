#include "support/test_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fakes/chromium.h"

namespace sembrani::testing {

namespace {

constexpr const char* kChildVariable = "SEMBRANI_TEST_CHILD";

}  // namespace

bool in_test_child() {
  // Read only: the variable is set for the child at its start, never changed.
  const char* value = std::getenv(kChildVariable);
  return value && std::string(value) == "1";
}

ChildProcess::Env closed_proxy_environment() {
  std::string proxy = "http://127.0.0.1:" + std::to_string(fakes::unused_port());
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
