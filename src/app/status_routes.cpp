#include "app/status_routes.h"

#include "app/app_state.h"
#include "app/settings_routes.h"
#include "cdp/status.h"
#include "db/accounts.h"
#include "db/daily_copy.h"
#include "db/vault.h"
#include "route/kit.h"
#include "updater/remote_config.h"

namespace sembrani::app {

http::Reply handle_status(AppState& app, const http::Request&) {
  auto account = route::active_account(app.storage);
  if (!account) return std::move(account).error();
  json status = cdp::cdp_status(app.cdp, account->cdp_port);
  if (account->bg_refresh_enabled) {
    auto vault = db::token_vault_status(app.storage, account->id);
    if (vault && vault->contains("refreshExpIso"))
      status["bgRefreshExpIso"] = (*vault)["refreshExpIso"];
  }
  app.bg_refresh_errors.with([&](const auto& m) {
    if (auto it = m.find(account->id); it != m.end()) status["bgRefreshError"] = it->second;
  });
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
  json reply = settings_reply(app.storage, app.cdp.environment, *account);
  reply["status"] = std::move(status);
  reply["accounts"] = std::move(accounts);
  reply["update"] = updater::build_update_status(app.updater, app.remote.builtin_origin);
  reply["db"] = db::db_info_or_null(app.storage);
  reply["activeJobId"] = std::move(job);
  return http::json_ok(std::move(reply));
}

}  // namespace sembrani::app
