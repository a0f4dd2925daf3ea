#include "daily/routes.h"

#include "app/app_state.h"
#include "daily/calendar.h"
#include "daily/holidays.h"
#include "daily/templates.h"
#include "db/accounts.h"

namespace sembrani::daily {

std::map<std::string, std::string> holiday_override_copy(app::AppState& app) {
  return holiday_override(app.holidays);
}

http::Reply handle_holidays(app::AppState& app, const http::Request&) {
  auto account = db::resolve_active_account(app.storage);
  json custom = account ? account->custom_holidays : json::array();
  return http::json_ok(holidays_answer(build_holiday_calendar(holiday_override_copy(app)), custom));
}

http::Reply handle_templates_list(app::AppState& app, const http::Request&) {
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  json members = json::object();
  members["templates"] = load_templates(app.storage, account->id);
  return http::json_ok(std::move(members));
}

http::Reply handle_templates_post(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  const json* templates = member(*body, "templates");
  auto stored =
      store_templates(app.storage, account->id, templates ? *templates : json::object(), app.clock);
  if (!stored) return http::json_error(500, stored.error());
  return http::json_ok();
}

}  // namespace sembrani::daily
