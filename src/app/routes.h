// The one route table of the local API: every module's handlers, in the API's order.
#pragma once

#include <vector>

#include "http/router.h"

namespace sembrani::app {

std::vector<http::Route> route_table();

}  // namespace sembrani::app
