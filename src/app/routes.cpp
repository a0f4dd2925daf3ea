// The route table of the local API, in registration order.
#include "app/routes.h"
#include "app/health.h"
#include "cdp/launch.h"
#include "db/routes.h"
#include "generator/target.h"
#include "jobs/history.h"
#include "jobs/jobs.h"
#include "shell/assets.h"
#include "updater/routes.h"

namespace sembrani::app {

std::vector<http::Route> route_table() {
  using M = http::Method;
  return {
      {M::Get, "/", shell::handle_index},
      {M::Get, "/api/health", handle_health},
      {M::Get, "/api/update/status", updater::handle_update_status},
      {M::Post, "/api/update/check", updater::handle_update_check},
      {M::Post, "/api/update/apply", updater::handle_update_apply},
      {M::Get, "/api/db/info", db::handle_db_info},
      // Routes of accounts, connection and the feature subsystems come here, in the API's order.
      {M::Post, "/api/ai/recommend-trajectory", generator::handle_recommend_trajectory},
      {M::Post, "/api/launch-browser", cdp::handle_launch_browser},
      {M::Get, "/api/jobs/status", jobs::handle_jobs_status},
      {M::Post, "/api/jobs/cancel", jobs::handle_jobs_cancel},
      {M::Get, "/api/batches", jobs::handle_batches_list},
      {M::Post, "/api/batches/undo", jobs::handle_batches_undo},
      {M::Get, http::kCatchAll, shell::handle_static_asset},
  };
}

}  // namespace sembrani::app
