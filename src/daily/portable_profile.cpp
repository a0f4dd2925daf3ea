#include "daily/portable_profile.h"

#include "daily/templates.h"
#include "db/accounts.h"
#include "db/settings.h"
#include "route/kit.h"
#include "util/time.h"

namespace sembrani::daily {

namespace {

// The only settings the file carries; an import applies these and nothing else, so a file
// cannot rename the account, switch renewal on or replace the employee profile.
constexpr const char* kPortableKeys[] = {"defaultDriveLink",  "defaultEvidenName",
                                         "defaultSlotPreset", "defaultLokasi",
                                         "driveLinks",        "customHolidays"};

std::size_t list_size(const json& obj, const char* key) {
  const json* list = list_of(obj, key);
  return list ? list->size() : 0;
}

}  // namespace

http::Reply handle_profile_data_export(const DailyContext& ctx, const http::Request&) {
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  WallTime now = ctx.clock.wall();
  json file = {{"format", kPortableFormat},
               {"version", 1},
               {"exportedAt", rfc3339(now)},
               {"accountLabel", account->label},
               {"settings",
                {{"defaultDriveLink", account->default_drive_link},
                 {"defaultEvidenName", account->default_eviden_name},
                 {"defaultSlotPreset", account->default_slot_preset},
                 {"defaultLokasi", account->default_lokasi},
                 {"driveLinks", account->drive_links},
                 {"customHolidays", account->custom_holidays}}},
               {"templates", load_templates(ctx.storage, account->id)}};
  return http::attachment(dump_pretty(file), "application/json; charset=utf-8",
                          "sembrani_data_" + utc_date(now) + ".json");
}

http::Reply handle_profile_data_import(const DailyContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  if (text_of(*body, "format") != kPortableFormat) return http::json_error(400, kFormatUnknown);
  const json* settings = member(*body, "settings");
  if (!settings) return http::json_error(400, kSettingsMissing);
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();

  json patch = json::object();
  for (const char* key : kPortableKeys)
    if (const json* v = member(*settings, key)) patch[key] = *v;
  (void)db::update_account_settings(ctx.storage, account->id, patch);
  const json* templates = obj_of(*body, "templates");
  if (templates) (void)store_templates(ctx.storage, account->id, *templates, ctx.clock);
  return http::json_ok({{"imported",
                         {{"templatesCount", templates ? templates->size() : 0},
                          {"driveLinksCount", list_size(*settings, "driveLinks")},
                          {"holidaysCount", list_size(*settings, "customHolidays")}}}});
}

}  // namespace sembrani::daily
