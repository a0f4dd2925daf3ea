// Generated ids: a prefix, the Unix time in milliseconds and the first four characters of a random
// UUID, as in "job_1766718000123_3f9a".
#pragma once

#include <string>
#include <string_view>

#include "util/time.h"

namespace sembrani {

std::string make_id(std::string_view prefix, const Clock& clock);

}  // namespace sembrani
