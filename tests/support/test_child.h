// Runs the current test again in a child process of the same test program, with some environment
// variables replaced: the way to test behaviour that depends on the environment without setenv in
// a test process whose other threads (fakes, servers, libcurl) may read it at the same time.
//
//   if (!testing::in_test_child()) {
//     auto child = testing::rerun_in_child({{"http_proxy", "..."}});
//     EXPECT_EQ(child.exit_code, 0) << child.output;
//     return;
//   }
//   ... the assertions, run with the replaced environment ...
#pragma once

#include <chrono>
#include <string>

#include "support/child_process.h"

namespace sembrani::testing {

struct ChildRun {
  int exit_code = -1;  // 0 when the test passed in the child
  std::string output;  // its standard output and error, for the failure message
};

// True inside a child started by rerun_in_child.
bool in_test_child();

// Every proxy variable (both spellings) set to a loopback port nothing listens on, and no host
// exempted: in a child with these, a request that goes through a proxy fails.
ChildProcess::Env closed_proxy_environment();

// Runs the current test alone in a child with the variables replaced, and waits for it (within
// the limit; the child is ended by its pid when it passes).
ChildRun rerun_in_child(ChildProcess::Env env,
                        std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace sembrani::testing
