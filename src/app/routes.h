// The one route table of the local API: every module's handlers, in the API's order.
#pragma once

#include <vector>

#include "http/router.h"

namespace sembrani::app {

struct AppState;

// Every route bound to the parts of `app` its handler uses; `app` outlives the table.
std::vector<http::Route> route_table(AppState& app);

}  // namespace sembrani::app
