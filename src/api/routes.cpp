// The route table of the local API, in registration order.
#include "api/health.h"
#include "api/server.h"
#include "db/routes.h"
#include "shell/assets.h"

namespace sembrani::api {

std::vector<Route> route_table() {
  using M = Method;
  return {
      {M::Get, "/", shell::handle_index},
      {M::Get, "/api/health", handle_health},
      {M::Get, "/api/db/info", db::handle_db_info},
      {M::Get, kCatchAll, shell::handle_static_asset},
  };
}

}  // namespace sembrani::api
