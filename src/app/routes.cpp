// The route table of the local API, in registration order.
#include "app/routes.h"
#include "app/health.h"
#include "cdp/launch.h"
#include "daily/records.h"
#include "db/routes.h"
#include "jobs/history.h"
#include "jobs/jobs.h"
#include "renaksi/eviden.h"
#include "renaksi/reads.h"
#include "renaksi/realisasi.h"
#include "renaksi/writes.h"
#include "shell/assets.h"
#include "skp/read_routes.h"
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
      {M::Get, "/api/skp-list", skp::handle_skp_list},
      {M::Get, "/api/summary", skp::handle_summary},
      {M::Get, "/api/rencana-aksi", renaksi::handle_rencana_aksi_get},
      {M::Post, "/api/rencana-aksi", renaksi::handle_rencana_aksi_post},
      {M::Put, "/api/rencana-aksi", renaksi::handle_rencana_aksi_put},
      {M::Delete, "/api/rencana-aksi", renaksi::handle_rencana_aksi_delete},
      {M::Get, "/api/eviden", renaksi::handle_eviden_get},
      {M::Post, "/api/eviden", renaksi::handle_eviden_post},
      {M::Put, "/api/eviden", renaksi::handle_eviden_put},
      {M::Delete, "/api/eviden", renaksi::handle_eviden_delete},
      {M::Put, "/api/realisasi", renaksi::handle_realisasi_put},
      {M::Post, "/api/hitung-realisasi", renaksi::handle_hitung_realisasi},
      {M::Get, "/api/daily", daily::handle_daily_get},
      {M::Put, "/api/daily", daily::handle_daily_put},
      {M::Post, "/api/launch-browser", cdp::handle_launch_browser},
      {M::Get, "/api/jobs/status", jobs::handle_jobs_status},
      {M::Post, "/api/jobs/cancel", jobs::handle_jobs_cancel},
      {M::Get, "/api/batches", jobs::handle_batches_list},
      {M::Post, "/api/batches/undo", jobs::handle_batches_undo},
      {M::Get, http::kCatchAll, shell::handle_static_asset},
  };
}

}  // namespace sembrani::app
