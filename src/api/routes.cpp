// The route table of the local API, in registration order.
#include "api/health.h"
#include "api/history.h"
#include "api/jobs.h"
#include "api/server.h"
#include "cdp/launch.h"
#include "db/routes.h"
#include "shell/assets.h"
#include "updater/routes.h"

namespace sembrani::api {

std::vector<Route> route_table() {
  using M = Method;
  return {
      {M::Get, "/", shell::handle_index},
      {M::Get, "/api/health", handle_health},
      {M::Get, "/api/update/status", updater::handle_update_status},
      {M::Post, "/api/update/check", updater::handle_update_check},
      {M::Post, "/api/update/apply", updater::handle_update_apply},
      {M::Get, "/api/db/info", db::handle_db_info},
      // Routes of accounts, connection and the feature subsystems come here, in the API's order.
      {M::Post, "/api/launch-browser", cdp::handle_launch_browser},
      {M::Get, "/api/jobs/status", handle_jobs_status},
      {M::Post, "/api/jobs/cancel", handle_jobs_cancel},
      {M::Get, "/api/batches", handle_batches_list},
      {M::Post, "/api/batches/undo", handle_batches_undo},
      {M::Get, kCatchAll, shell::handle_static_asset},
  };
}

}  // namespace sembrani::api
