#include "app/status_routes.h"

#include "app/app_state.h"
#include "cdp/status.h"
#include "db/accounts.h"
#include "db/daily_copy.h"
#include "db/vault.h"
#include "generator/gemini.h"
#include "updater/remote_config.h"

namespace sembrani::app {

http::Reply handle_status(AppState& app, const http::Request&) {
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  json status = cdp::cdp_status(app.cdp, account->cdp_port);
  if (account->bg_refresh_enabled) {
    auto vault = db::token_vault_status(app.storage, account->id);
    if (vault && vault->contains("refreshExpIso"))
      status["bgRefreshExpIso"] = (*vault)["refreshExpIso"];
  }
  app.bg_refresh_errors.with([&](const auto& m) {
    if (auto it = m.find(account->id); it != m.end()) status["bgRefreshError"] = it->second;
  });
  auto gemini = generator::gemini_config(app.storage, app.cdp.environment);
  json accounts = json::array();
  if (auto list = db::list_accounts(app.storage)) {
    for (const auto& a : *list)
      accounts.push_back({{"id", a.id},
                          {"label", a.label},
                          {"nip", json_from_optional_text(a.nip)},
                          {"nama", json_from_optional_text(a.nama)},
                          {"cdpPort", a.cdp_port},
                          {"bgRefreshEnabled", a.bg_refresh_enabled}});
  }
  json job = app.jobs.with(
      [](const jobs::JobRegistry& r) { return r.current ? json(*r.current) : json(nullptr); });
  return http::json_ok(
      {{"status", std::move(status)},
       {"account", db::account_to_json(*account)},
       {"accounts", std::move(accounts)},
       {"hasGeminiKey", !gemini.key.empty()},
       {"geminiKeySource", gemini.source},
       {"geminiKeyMask", gemini.mask},
       {"geminiModel", gemini.model},
       {"allowedModels", generator::list_gemini_models()},
       {"defaultDriveLink", account->default_drive_link},
       {"defaultEvidenName", account->default_eviden_name},
       {"defaultSlotPreset", account->default_slot_preset},
       {"defaultLokasi", account->default_lokasi},
       {"driveLinks", account->drive_links},
       {"customHolidays", account->custom_holidays},
       {"bgRefreshEnabled", account->bg_refresh_enabled},
       {"update", updater::build_update_status(app.updater, app.remote.builtin_origin)},
       {"db", db::db_info_or_null(app.storage)},
       {"activeJobId", std::move(job)}});
}

}  // namespace sembrani::app
