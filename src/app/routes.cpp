// The route table of the local API, in registration order. A row that never waits says so
// (W::Never: lookups, local storage, the page's assets, job starters); every other row may wait
// on e-Kinerja, the browser, Gemini, a pause or the configuration server and runs on a worker.
#include "app/routes.h"
#include "app/app_state.h"
#include "app/connect_routes.h"
#include "app/health.h"
#include "app/settings_routes.h"
#include "app/status_routes.h"
#include "cdp/account_routes.h"
#include "cdp/launch.h"
#include "cdp/renewal.h"
#include "daily/bulk.h"
#include "daily/plan_route.h"
#include "daily/portable_profile.h"
#include "daily/push.h"
#include "daily/records.h"
#include "daily/routes.h"
#include "db/routes.h"
#include "generator/gemini_client.h"
#include "generator/target.h"
#include "jobs/history.h"
#include "jobs/jobs.h"
#include "planners/ai_routes.h"
#include "planners/clone.h"
#include "planners/skp_builder.h"
#include "renaksi/bulk_apply.h"
#include "renaksi/eviden.h"
#include "renaksi/reads.h"
#include "renaksi/realisasi.h"
#include "renaksi/suggestions.h"
#include "renaksi/writes.h"
#include "shell/assets.h"
#include "skp/backups.h"
#include "skp/csv_exports.h"
#include "skp/penilaian_pdf.h"
#include "skp/periods.h"
#include "skp/pmm_sync.h"
#include "skp/print_pages.h"
#include "skp/read_routes.h"
#include "updater/routes.h"

namespace sembrani::app {

namespace {

jobs::JobsContext jobs_context(AppState& app) {
  return {app.jobs, app.clock};
}

jobs::HistoryContext history_context(AppState& app) {
  return {app.storage, app.cdp, app.undo_kinds, jobs::job_env(app)};
}

// A handler that takes its module's narrow context, built from the shared state per request.
template <auto handler, auto context>
http::Reply with_context(AppState& app, const http::Request& req) {
  auto ctx = context(app);
  return handler(ctx, req);
}

}  // namespace

std::vector<http::Route> route_table() {
  using M = http::Method;
  using W = http::Waits;
  return {
      {M::Get, "/", shell::handle_index, W::Never},
      {M::Get, "/api/health", handle_health, W::Never},
      {M::Get, "/api/update/status", updater::handle_update_status, W::Never},
      {M::Post, "/api/update/check", updater::handle_update_check},
      {M::Post, "/api/update/apply", updater::handle_update_apply},
      {M::Get, "/api/db/info", db::handle_db_info, W::Never},
      {M::Get, "/api/accounts", cdp::handle_accounts_list},
      {M::Post, "/api/accounts", cdp::handle_accounts_add, W::Never},
      {M::Put, "/api/accounts", cdp::handle_accounts_put, W::Never},
      {M::Delete, "/api/accounts", cdp::handle_accounts_delete, W::Never},
      {M::Post, "/api/accounts/switch", cdp::handle_accounts_switch},
      {M::Post, "/api/auth/bg-refresh/enable", cdp::handle_bg_refresh_enable},
      {M::Post, "/api/auth/bg-refresh/disable", cdp::handle_bg_refresh_disable, W::Never},
      {M::Get, "/api/status", handle_status},
      {M::Post, "/api/launch-browser", cdp::handle_launch_browser},
      {M::Post, "/api/connect", handle_connect},
      {M::Get, "/api/skp-list", skp::handle_skp_list},
      {M::Get, "/api/summary", skp::handle_summary},
      {M::Get, "/api/pegawai/detil", handle_pegawai_detil},
      {M::Get, "/api/periode/opsi", skp::handle_periode_opsi},
      {M::Post, "/api/periode/tambah", skp::handle_periode_tambah},
      {M::Post, "/api/periode/clear-duplikat", skp::handle_periode_clear_duplikat},
      {M::Get, "/api/pmm/periode", skp::handle_pmm_periode},
      {M::Post, "/api/pmm/sinkro", skp::handle_pmm_sinkro},
      {M::Post, "/api/skp-builder/preview", planners::handle_skp_builder_preview},
      {M::Get, "/api/skp-builder/diagnosa", planners::handle_skp_builder_diagnosa},
      {M::Post, "/api/skp-builder/execute", planners::handle_skp_builder_execute, W::Never},
      {M::Post, "/api/skp-builder/ajukan", planners::handle_skp_builder_ajukan},
      {M::Post, "/api/clone/preview", planners::handle_clone_preview},
      {M::Post, "/api/clone/execute", planners::handle_clone_execute, W::Never},
      {M::Get, "/api/rencana-aksi", renaksi::handle_rencana_aksi_get},
      {M::Post, "/api/rencana-aksi", renaksi::handle_rencana_aksi_post},
      {M::Put, "/api/rencana-aksi", renaksi::handle_rencana_aksi_put},
      {M::Delete, "/api/rencana-aksi", renaksi::handle_rencana_aksi_delete},
      {M::Get, "/api/eviden", renaksi::handle_eviden_get},
      {M::Post, "/api/eviden", renaksi::handle_eviden_post},
      {M::Put, "/api/eviden", renaksi::handle_eviden_put},
      {M::Delete, "/api/eviden", renaksi::handle_eviden_delete},
      {M::Get, "/api/eviden/saran", renaksi::handle_eviden_saran},
      {M::Post, "/api/eviden/pull", renaksi::handle_eviden_pull},
      {M::Post, "/api/eviden/bulk-apply", renaksi::handle_eviden_bulk_apply},
      {M::Put, "/api/realisasi", renaksi::handle_realisasi_put},
      {M::Post, "/api/hitung-realisasi", renaksi::handle_hitung_realisasi},
      {M::Get, "/api/daily", daily::handle_daily_get},
      {M::Put, "/api/daily", daily::handle_daily_put},
      {M::Delete, "/api/daily", daily::handle_daily_delete},
      {M::Post, "/api/daily/plan", daily::handle_daily_plan},
      {M::Post, "/api/daily/push", daily::handle_daily_push, W::Never},
      {M::Put, "/api/daily/petakan", daily::handle_daily_petakan},
      {M::Post, "/api/daily/bulk-delete", daily::handle_daily_bulk_delete, W::Never},
      {M::Post, "/api/daily/bulk-petakan", daily::handle_daily_bulk_petakan, W::Never},
      {M::Post, "/api/print/skp-html", skp::handle_print_skp_html},
      {M::Post, "/api/print/evaluasi-html", skp::handle_print_evaluasi_html},
      {M::Post, "/api/print/penilaian-pdf", skp::handle_print_penilaian_pdf},
      {M::Get, skp::kPreviewPath, skp::handle_print_preview, W::Never},
      {M::Get, "/api/jobs/status", with_context<jobs::handle_jobs_status, jobs_context>, W::Never},
      {M::Post, "/api/jobs/cancel", with_context<jobs::handle_jobs_cancel, jobs_context>, W::Never},
      {M::Get, "/api/batches", with_context<jobs::handle_batches_list, history_context>, W::Never},
      {M::Post, "/api/batches/undo", with_context<jobs::handle_batches_undo, history_context>,
       W::Never},
      {M::Get, "/api/templates", daily::handle_templates_list, W::Never},
      {M::Post, "/api/templates", daily::handle_templates_post, W::Never},
      {M::Get, "/api/holidays", daily::handle_holidays, W::Never},
      {M::Get, "/api/settings", handle_settings_get},
      {M::Post, "/api/settings", handle_settings_post},
      {M::Post, "/api/ai/test", generator::handle_ai_test},
      {M::Post, "/api/ai/generate-templates", planners::handle_ai_generate_templates},
      {M::Post, "/api/ai/recommend-trajectory", generator::handle_recommend_trajectory, W::Never},
      {M::Post, "/api/ai/generate-skp", planners::handle_ai_generate_skp},
      {M::Get, "/api/backups", skp::handle_backups_list, W::Never},
      {M::Post, "/api/backup/snapshot", skp::handle_backup_snapshot},
      {M::Get, "/api/backups/download", skp::handle_backups_download, W::Never},
      {M::Get, "/api/profile-data/export", daily::handle_profile_data_export, W::Never},
      {M::Post, "/api/profile-data/import", daily::handle_profile_data_import, W::Never},
      {M::Get, "/api/export/daily-csv", skp::handle_export_daily_csv},
      {M::Get, "/api/export/skp-csv", skp::handle_export_skp_csv},
      {M::Get, http::kCatchAll, shell::handle_static_asset, W::Never},
  };
}

}  // namespace sembrani::app

namespace sembrani::jobs {

JobEnv job_env(app::AppState& app) {
  return {app.jobs, app.clock, app.sleeper, app.random};
}

}  // namespace sembrani::jobs
