// The route table of the local API, in registration order. A row that never waits says so
// (W::Never: lookups, local storage, the page's assets, job starters); every other row may wait
// on e-Kinerja, the browser, Gemini, a pause or the configuration server and runs on a worker.
#include "app/routes.h"
#include "app/app_state.h"
#include "app/background.h"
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

// The handler with its module's context: the row keeps a copy of the context, whose members are
// references into the state that outlives the table.
template <class Context>
http::Handler bind(Context context, http::Reply (*handler)(const Context&, const http::Request&)) {
  return [context = std::move(context), handler](const http::Request& req) {
    return handler(context, req);
  };
}

// The routes of app itself, which gather from several modules, take the whole state.
http::Handler on_app(AppState& app, http::Reply (*handler)(AppState&, const http::Request&)) {
  return [&app, handler](const http::Request& req) { return handler(app, req); };
}

}  // namespace

std::vector<http::Route> route_table(AppState& app) {
  using M = http::Method;
  using W = http::Waits;
  // Every module's context, from the parts of the state it names and nothing more.
  const jobs::JobEnv job_env = app.job_env();
  const generator::GeminiRoad gemini_road =
      generator::gemini_road(app.ai_client, app.settings, app.cdp.environment);
  const cdp::AccountsContext accounts{app.storage, app.cdp, app.clock, app.bg_refresh_errors};
  const jobs::HistoryContext history{app.storage, app.cdp, app.undo_kinds, job_env};
  const updater::UpdaterContext update{app.updater, config_targets(app), app.clock};
  const generator::GeminiContext gemini{app.storage, gemini_road, app.clock};
  const skp::SkpContext skp{app.storage, app.cdp, app.clock, app.sleeper};
  const skp::PrintContext print{app.storage, app.cdp, app.clock, app.print_previews};
  const renaksi::RenaksiContext renaksi{app.storage, app.cdp, app.clock, app.sleeper, app.random};
  const daily::DailyContext daily{app.storage, app.cdp, app.clock, app.holidays, job_env};
  const planners::PlannerContext planners{app.storage, app.cdp, app.clock, job_env, gemini_road};
  return {
      {M::Get, "/", shell::handle_index, W::Never},
      {M::Get, "/api/health", on_app(app, handle_health), W::Never},
      {M::Get, "/api/update/status", bind(update, updater::handle_update_status), W::Never},
      {M::Post, "/api/update/check", bind(update, updater::handle_update_check)},
      {M::Post, "/api/update/apply", bind(update, updater::handle_update_apply)},
      {M::Get, "/api/db/info", bind(app.storage, db::handle_db_info), W::Never},
      {M::Get, "/api/accounts", bind(accounts, cdp::handle_accounts_list)},
      {M::Post, "/api/accounts", bind(accounts, cdp::handle_accounts_add), W::Never},
      {M::Put, "/api/accounts", bind(accounts, cdp::handle_accounts_put), W::Never},
      {M::Delete, "/api/accounts", bind(accounts, cdp::handle_accounts_delete), W::Never},
      {M::Post, "/api/accounts/switch", bind(accounts, cdp::handle_accounts_switch)},
      {M::Post, "/api/auth/bg-refresh/enable", bind(accounts, cdp::handle_bg_refresh_enable)},
      {M::Post, "/api/auth/bg-refresh/disable", bind(accounts, cdp::handle_bg_refresh_disable),
       W::Never},
      {M::Get, "/api/status", on_app(app, handle_status)},
      {M::Post, "/api/launch-browser", bind(accounts, cdp::handle_launch_browser)},
      {M::Post, "/api/connect", bind(accounts, handle_connect)},
      {M::Get, "/api/skp-list", bind(skp, skp::handle_skp_list)},
      {M::Get, "/api/summary", bind(skp, skp::handle_summary)},
      {M::Get, "/api/pegawai/detil", bind(accounts, handle_pegawai_detil)},
      {M::Get, "/api/periode/opsi", bind(skp, skp::handle_periode_opsi)},
      {M::Post, "/api/periode/tambah", bind(skp, skp::handle_periode_tambah)},
      {M::Post, "/api/periode/clear-duplikat", bind(skp, skp::handle_periode_clear_duplikat)},
      {M::Get, "/api/pmm/periode", bind(skp, skp::handle_pmm_periode)},
      {M::Post, "/api/pmm/sinkro", bind(skp, skp::handle_pmm_sinkro)},
      {M::Post, "/api/skp-builder/preview", bind(planners, planners::handle_skp_builder_preview)},
      {M::Get, "/api/skp-builder/diagnosa", bind(planners, planners::handle_skp_builder_diagnosa)},
      {M::Post, "/api/skp-builder/execute", bind(planners, planners::handle_skp_builder_execute),
       W::Never},
      {M::Post, "/api/skp-builder/ajukan", bind(planners, planners::handle_skp_builder_ajukan)},
      {M::Post, "/api/clone/preview", bind(planners, planners::handle_clone_preview)},
      {M::Post, "/api/clone/execute", bind(planners, planners::handle_clone_execute), W::Never},
      {M::Get, "/api/rencana-aksi", bind(renaksi, renaksi::handle_rencana_aksi_get)},
      {M::Post, "/api/rencana-aksi", bind(renaksi, renaksi::handle_rencana_aksi_post)},
      {M::Put, "/api/rencana-aksi", bind(renaksi, renaksi::handle_rencana_aksi_put)},
      {M::Delete, "/api/rencana-aksi", bind(renaksi, renaksi::handle_rencana_aksi_delete)},
      {M::Get, "/api/eviden", bind(renaksi, renaksi::handle_eviden_get)},
      {M::Post, "/api/eviden", bind(renaksi, renaksi::handle_eviden_post)},
      {M::Put, "/api/eviden", bind(renaksi, renaksi::handle_eviden_put)},
      {M::Delete, "/api/eviden", bind(renaksi, renaksi::handle_eviden_delete)},
      {M::Get, "/api/eviden/saran", bind(renaksi, renaksi::handle_eviden_saran)},
      {M::Post, "/api/eviden/pull", bind(renaksi, renaksi::handle_eviden_pull)},
      {M::Post, "/api/eviden/bulk-apply", bind(renaksi, renaksi::handle_eviden_bulk_apply)},
      {M::Put, "/api/realisasi", bind(renaksi, renaksi::handle_realisasi_put)},
      {M::Post, "/api/hitung-realisasi", bind(renaksi, renaksi::handle_hitung_realisasi)},
      {M::Get, "/api/daily", bind(daily, daily::handle_daily_get)},
      {M::Put, "/api/daily", bind(daily, daily::handle_daily_put)},
      {M::Delete, "/api/daily", bind(daily, daily::handle_daily_delete)},
      {M::Post, "/api/daily/plan", bind(daily, daily::handle_daily_plan)},
      {M::Post, "/api/daily/push", bind(daily, daily::handle_daily_push), W::Never},
      {M::Put, "/api/daily/petakan", bind(daily, daily::handle_daily_petakan)},
      {M::Post, "/api/daily/bulk-delete", bind(daily, daily::handle_daily_bulk_delete), W::Never},
      {M::Post, "/api/daily/bulk-petakan", bind(daily, daily::handle_daily_bulk_petakan), W::Never},
      {M::Post, "/api/print/skp-html", bind(print, skp::handle_print_skp_html)},
      {M::Post, "/api/print/evaluasi-html", bind(print, skp::handle_print_evaluasi_html)},
      {M::Post, "/api/print/penilaian-pdf", bind(skp, skp::handle_print_penilaian_pdf)},
      {M::Get, skp::kPreviewPath, bind(print, skp::handle_print_preview), W::Never},
      {M::Get, "/api/jobs/status", bind(job_env, jobs::handle_jobs_status), W::Never},
      {M::Post, "/api/jobs/cancel", bind(job_env, jobs::handle_jobs_cancel), W::Never},
      {M::Get, "/api/batches", bind(history, jobs::handle_batches_list), W::Never},
      {M::Post, "/api/batches/undo", bind(history, jobs::handle_batches_undo), W::Never},
      {M::Get, "/api/templates", bind(daily, daily::handle_templates_list), W::Never},
      {M::Post, "/api/templates", bind(daily, daily::handle_templates_post), W::Never},
      {M::Get, "/api/holidays", bind(daily, daily::handle_holidays), W::Never},
      {M::Get, "/api/settings", on_app(app, handle_settings_get)},
      {M::Post, "/api/settings", on_app(app, handle_settings_post)},
      {M::Post, "/api/ai/test", bind(gemini, generator::handle_ai_test)},
      {M::Post, "/api/ai/generate-templates",
       bind(planners, planners::handle_ai_generate_templates)},
      {M::Post, "/api/ai/recommend-trajectory", generator::handle_recommend_trajectory, W::Never},
      {M::Post, "/api/ai/generate-skp", bind(planners, planners::handle_ai_generate_skp)},
      {M::Get, "/api/backups", bind(skp, skp::handle_backups_list), W::Never},
      {M::Post, "/api/backup/snapshot", bind(skp, skp::handle_backup_snapshot)},
      {M::Get, "/api/backups/download", bind(skp, skp::handle_backups_download), W::Never},
      {M::Get, "/api/profile-data/export", bind(daily, daily::handle_profile_data_export),
       W::Never},
      {M::Post, "/api/profile-data/import", bind(daily, daily::handle_profile_data_import),
       W::Never},
      {M::Get, "/api/export/daily-csv", bind(skp, skp::handle_export_daily_csv)},
      {M::Get, "/api/export/skp-csv", bind(skp, skp::handle_export_skp_csv)},
      {M::Get, http::kCatchAll, shell::handle_static_asset, W::Never},
  };
}

}  // namespace sembrani::app
