// The route table of the local API, in registration order.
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

using AppHandler = http::Reply (*)(AppState&, const http::Request&);

http::Handler on_app(AppState& app, AppHandler handler) {
  return [&app, handler](const http::Request& req) { return handler(app, req); };
}

}  // namespace

std::vector<http::Route> route_table(AppState& app) {
  using M = http::Method;
  return {
      {M::Get, "/", shell::handle_index},
      {M::Get, "/api/health", on_app(app, handle_health)},
      {M::Get, "/api/update/status", on_app(app, updater::handle_update_status)},
      {M::Post, "/api/update/check", on_app(app, updater::handle_update_check)},
      {M::Post, "/api/update/apply", on_app(app, updater::handle_update_apply)},
      {M::Get, "/api/db/info", on_app(app, db::handle_db_info)},
      {M::Get, "/api/accounts", on_app(app, cdp::handle_accounts_list)},
      {M::Post, "/api/accounts", on_app(app, cdp::handle_accounts_add)},
      {M::Put, "/api/accounts", on_app(app, cdp::handle_accounts_put)},
      {M::Delete, "/api/accounts", on_app(app, cdp::handle_accounts_delete)},
      {M::Post, "/api/accounts/switch", on_app(app, cdp::handle_accounts_switch)},
      {M::Post, "/api/auth/bg-refresh/enable", on_app(app, cdp::handle_bg_refresh_enable)},
      {M::Post, "/api/auth/bg-refresh/disable", on_app(app, cdp::handle_bg_refresh_disable)},
      {M::Get, "/api/status", on_app(app, handle_status)},
      {M::Post, "/api/launch-browser", on_app(app, cdp::handle_launch_browser)},
      {M::Post, "/api/connect", on_app(app, handle_connect)},
      {M::Get, "/api/skp-list", on_app(app, skp::handle_skp_list)},
      {M::Get, "/api/summary", on_app(app, skp::handle_summary)},
      {M::Get, "/api/pegawai/detil", on_app(app, handle_pegawai_detil)},
      {M::Get, "/api/periode/opsi", on_app(app, skp::handle_periode_opsi)},
      {M::Post, "/api/periode/tambah", on_app(app, skp::handle_periode_tambah)},
      {M::Post, "/api/periode/clear-duplikat", on_app(app, skp::handle_periode_clear_duplikat)},
      {M::Get, "/api/pmm/periode", on_app(app, skp::handle_pmm_periode)},
      {M::Post, "/api/pmm/sinkro", on_app(app, skp::handle_pmm_sinkro)},
      {M::Post, "/api/skp-builder/preview", on_app(app, planners::handle_skp_builder_preview)},
      {M::Get, "/api/skp-builder/diagnosa", on_app(app, planners::handle_skp_builder_diagnosa)},
      {M::Post, "/api/skp-builder/execute", on_app(app, planners::handle_skp_builder_execute)},
      {M::Post, "/api/skp-builder/ajukan", on_app(app, planners::handle_skp_builder_ajukan)},
      {M::Post, "/api/clone/preview", on_app(app, planners::handle_clone_preview)},
      {M::Post, "/api/clone/execute", on_app(app, planners::handle_clone_execute)},
      {M::Get, "/api/rencana-aksi", on_app(app, renaksi::handle_rencana_aksi_get)},
      {M::Post, "/api/rencana-aksi", on_app(app, renaksi::handle_rencana_aksi_post)},
      {M::Put, "/api/rencana-aksi", on_app(app, renaksi::handle_rencana_aksi_put)},
      {M::Delete, "/api/rencana-aksi", on_app(app, renaksi::handle_rencana_aksi_delete)},
      {M::Get, "/api/eviden", on_app(app, renaksi::handle_eviden_get)},
      {M::Post, "/api/eviden", on_app(app, renaksi::handle_eviden_post)},
      {M::Put, "/api/eviden", on_app(app, renaksi::handle_eviden_put)},
      {M::Delete, "/api/eviden", on_app(app, renaksi::handle_eviden_delete)},
      {M::Get, "/api/eviden/saran", on_app(app, renaksi::handle_eviden_saran)},
      {M::Post, "/api/eviden/pull", on_app(app, renaksi::handle_eviden_pull)},
      {M::Post, "/api/eviden/bulk-apply", on_app(app, renaksi::handle_eviden_bulk_apply)},
      {M::Put, "/api/realisasi", on_app(app, renaksi::handle_realisasi_put)},
      {M::Post, "/api/hitung-realisasi", on_app(app, renaksi::handle_hitung_realisasi)},
      {M::Get, "/api/daily", on_app(app, daily::handle_daily_get)},
      {M::Put, "/api/daily", on_app(app, daily::handle_daily_put)},
      {M::Delete, "/api/daily", on_app(app, daily::handle_daily_delete)},
      {M::Post, "/api/daily/plan", on_app(app, daily::handle_daily_plan)},
      {M::Post, "/api/daily/push", on_app(app, daily::handle_daily_push)},
      {M::Put, "/api/daily/petakan", on_app(app, daily::handle_daily_petakan)},
      {M::Post, "/api/daily/bulk-delete", on_app(app, daily::handle_daily_bulk_delete)},
      {M::Post, "/api/daily/bulk-petakan", on_app(app, daily::handle_daily_bulk_petakan)},
      {M::Post, "/api/print/skp-html", on_app(app, skp::handle_print_skp_html)},
      {M::Post, "/api/print/evaluasi-html", on_app(app, skp::handle_print_evaluasi_html)},
      {M::Post, "/api/print/penilaian-pdf", on_app(app, skp::handle_print_penilaian_pdf)},
      {M::Get, skp::kPreviewPath, on_app(app, skp::handle_print_preview)},
      {M::Get, "/api/jobs/status", on_app(app, jobs::handle_jobs_status)},
      {M::Post, "/api/jobs/cancel", on_app(app, jobs::handle_jobs_cancel)},
      {M::Get, "/api/batches", on_app(app, jobs::handle_batches_list)},
      {M::Post, "/api/batches/undo", on_app(app, jobs::handle_batches_undo)},
      {M::Get, "/api/templates", on_app(app, daily::handle_templates_list)},
      {M::Post, "/api/templates", on_app(app, daily::handle_templates_post)},
      {M::Get, "/api/holidays", on_app(app, daily::handle_holidays)},
      {M::Get, "/api/settings", on_app(app, handle_settings_get)},
      {M::Post, "/api/settings", on_app(app, handle_settings_post)},
      {M::Post, "/api/ai/test", on_app(app, generator::handle_ai_test)},
      {M::Post, "/api/ai/generate-templates", on_app(app, planners::handle_ai_generate_templates)},
      {M::Post, "/api/ai/recommend-trajectory", on_app(app, generator::handle_recommend_trajectory)},
      {M::Post, "/api/ai/generate-skp", on_app(app, planners::handle_ai_generate_skp)},
      {M::Get, "/api/backups", on_app(app, skp::handle_backups_list)},
      {M::Post, "/api/backup/snapshot", on_app(app, skp::handle_backup_snapshot)},
      {M::Get, "/api/backups/download", on_app(app, skp::handle_backups_download)},
      {M::Get, "/api/profile-data/export", on_app(app, daily::handle_profile_data_export)},
      {M::Post, "/api/profile-data/import", on_app(app, daily::handle_profile_data_import)},
      {M::Get, "/api/export/daily-csv", on_app(app, skp::handle_export_daily_csv)},
      {M::Get, "/api/export/skp-csv", on_app(app, skp::handle_export_skp_csv)},
      {M::Get, http::kCatchAll, shell::handle_static_asset},
  };
}

}  // namespace sembrani::app
