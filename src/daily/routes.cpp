#include "daily/routes.h"

#include "daily/calendar.h"
#include "daily/holidays.h"
#include "daily/templates.h"
#include "db/accounts.h"
#include "route/kit.h"

namespace sembrani::daily {

http::Reply handle_holidays(const DailyContext& ctx, const http::Request&) {
  auto account = db::resolve_active_account(ctx.storage);
  json custom = account ? account->custom_holidays : json::array();
  return http::json_ok(
      holidays_answer(build_holiday_calendar(holiday_override(ctx.holidays)), custom));
}

http::Reply handle_templates_list(const DailyContext& ctx, const http::Request&) {
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  json members = json::object();
  members["templates"] = load_templates(ctx.storage, account->id);
  return http::json_ok(std::move(members));
}

http::Reply handle_templates_post(const DailyContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  const json* templates = member(body, "templates");
  auto stored =
      store_templates(ctx.storage, account.id, templates ? *templates : json::object(), ctx.clock);
  if (!stored) return http::json_error(500, stored.error());
  return http::json_ok();
}

}  // namespace sembrani::daily
