#include "skp/replies.h"

#include "app/app_state.h"
#include "skp/read_routes.h"
#include "util/text.h"

namespace sembrani::skp {

namespace {

std::expected<SkpTarget, http::Reply> target_of(app::AppState& app, std::string skp_id) {
  if (skp_id.empty()) return std::unexpected(http::json_error_text(400, kPickSkpFirst));
  auto account = db::resolve_active_account(app.storage);
  if (!account) return std::unexpected(http::json_error(500, account.error()));
  return SkpTarget{std::move(skp_id), std::move(*account)};
}

}  // namespace

std::expected<SkpTarget, http::Reply> skp_target_of_query(app::AppState& app,
                                                          const http::Request& req) {
  auto query = http::read_query(req);
  if (!query) return std::unexpected(std::move(query).error());
  return target_of(app, (*query)["skpId"]);
}

std::expected<SkpTarget, http::Reply> skp_target_of_body(app::AppState& app,
                                                         const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::unexpected(std::move(body).error());
  return target_of(app, trim(body_text(*body, "skpId")));
}

}  // namespace sembrani::skp
