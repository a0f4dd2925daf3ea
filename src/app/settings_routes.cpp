#include "app/settings_routes.h"

#include "app/app_state.h"
#include "db/accounts.h"
#include "db/daily_copy.h"
#include "db/settings.h"
#include "generator/gemini.h"
#include "route/kit.h"
#include "util/text.h"

namespace sembrani::app {

json settings_reply(const db::Storage& storage, const platform::Environment& env,
                    const db::Account& a) {
  auto gemini = generator::gemini_config(storage, env);
  return {{"hasGeminiKey", !gemini.key.empty()},
          {"geminiKeySource", gemini.source},
          {"geminiKeyMask", gemini.mask},
          {"geminiModel", gemini.model},
          {"allowedModels", generator::list_gemini_models()},
          {"defaultDriveLink", a.default_drive_link},
          {"defaultEvidenName", a.default_eviden_name},
          {"customHolidays", a.custom_holidays},
          {"defaultSlotPreset", a.default_slot_preset},
          {"defaultLokasi", a.default_lokasi},
          {"driveLinks", a.drive_links},
          {"bgRefreshEnabled", a.bg_refresh_enabled},
          {"account", db::account_to_json(a)}};
}

http::Reply handle_settings_get(AppState& app, const http::Request&) {
  auto account = route::active_account(app.storage);
  if (!account) return std::move(account).error();
  json reply = settings_reply(app.storage, app.cdp.environment, *account);
  reply["db"] = db::db_info_or_null(app.storage);
  return http::json_ok(std::move(reply));
}

http::Reply handle_settings_post(AppState& app, const http::Request& req) {
  auto in = route::open_body(app.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  if (body.is_object()) {
    // The model is checked first, so a refused request changes nothing at all.
    std::optional<std::string> model;
    if (auto m = text_of(body, "geminiModel"); m && !trim(*m).empty()) {
      model = trim(*m);
      if (!generator::is_supported_gemini_model(*model))
        return http::json_error(400, kModelNotSupported);
    }
    if (auto key = text_of(body, "geminiApiKey"); key && !trim(*key).empty()) {
      if (auto stored = db::set_global_setting(app.storage, db::kGeminiKeySetting, trim(*key));
          !stored)
        return http::json_error(400, stored.error());
    }
    if (bool_of(body, "clearGeminiKey").value_or(false)) {
      if (auto cleared = db::set_global_setting(app.storage, db::kGeminiKeySetting, ""); !cleared)
        return http::json_error(400, cleared.error());
    }
    if (model) {
      if (auto saved = db::set_global_setting(app.storage, db::kGeminiModelSetting, *model); !saved)
        return http::json_error(400, saved.error());
    }
  }
  // A save that did not happen must not read "Pengaturan disimpan!" in the page.
  auto updated = db::update_account_settings(app.storage, in->account.id, body);
  if (!updated) return http::json_error(400, updated.error());
  return http::json_ok(settings_reply(app.storage, app.cdp.environment, *updated));
}

}  // namespace sembrani::app
