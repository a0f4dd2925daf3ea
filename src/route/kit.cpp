#include "route/kit.h"

namespace sembrani::route {

http::Reply kinerja_reply(cdp::KinerjaResult<json> result) {
  if (!result) return kinerja_error(result.error());
  return http::json_ok({{"data", std::move(*result)}});
}

http::Reply kinerja_error(const cdp::KinerjaFailure& failure) {
  return http::json_error(cdp::failure_status(failure), failure.message);
}

std::string body_text(const json& body, std::string_view key) {
  return text_of(body, key).value_or("");
}

json body_object(const json& body, std::string_view key) {
  const json* v = obj_of(body, key);
  return v ? *v : json::object();
}

std::expected<db::Account, http::Reply> active_account(const db::Storage& storage) {
  auto account = db::resolve_active_account(storage);
  if (!account) return std::unexpected(http::local_failure_reply(account.error()));
  return std::move(*account);
}

}  // namespace sembrani::route
