// Job bodies still executing in this process, counted by jobs::start_job_thread (defined beside
// it, in jobs.cpp). Only the tests ask: they wait for 0 before they tear down the state a body
// works on (wait_for_job_threads in helpers.h); the program never does.
#pragma once

#include <cstddef>

namespace sembrani::jobs {

std::size_t running_job_threads();

}  // namespace sembrani::jobs
