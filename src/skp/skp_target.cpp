#include "skp/skp_target.h"

#include "route/kit.h"
#include "util/text.h"

namespace sembrani::skp {

namespace {

std::expected<SkpTarget, http::Reply> target_of(const db::Storage& storage, std::string skp_id) {
  if (skp_id.empty()) return std::unexpected(http::json_error_text(400, kPickSkpFirst));
  auto account = route::active_account(storage);
  if (!account) return std::unexpected(std::move(account).error());
  return SkpTarget{std::move(skp_id), std::move(*account)};
}

}  // namespace

std::expected<SkpTarget, http::Reply> skp_target_of_query(const db::Storage& storage,
                                                          const http::Request& req) {
  auto query = http::read_query(req);
  if (!query) return std::unexpected(std::move(query).error());
  return target_of(storage, (*query)["skpId"]);
}

std::expected<SkpTarget, http::Reply> skp_target_of_body(const db::Storage& storage,
                                                         const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::unexpected(std::move(body).error());
  return target_of(storage, trim(route::body_text(*body, "skpId")));
}

}  // namespace sembrani::skp
