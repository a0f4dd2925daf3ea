// What every feature route that passes e-Kinerja calls through shares: the reply of a call's
// result, the local refusal of input that must not reach the service, the body's members, and
// the SKP and account a route works on.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cdp/failure.h"
#include "db/accounts.h"
#include "http/reply.h"
#include "http/request.h"
#include "util/json.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::skp {

// {"ok": true, "data": ...} or the failure with cdp::failure_status (400 refused input, 502 the
// service) and its message.
inline http::Reply kinerja_reply(cdp::KinerjaResult<json> result) {
  if (!result) return http::json_error(cdp::failure_status(result.error()), result.error().message);
  return http::json_ok({{"data", std::move(*result)}});
}

// The failure alone, with the status kinerja_reply gives it.
inline http::Reply kinerja_error(const cdp::KinerjaFailure& failure) {
  return http::json_error(cdp::failure_status(failure), failure.message);
}

// Input refused before anything is sent: answered 400 by kinerja_reply.
inline std::unexpected<cdp::KinerjaFailure> refuse_input(std::string message) {
  return cdp::kinerja_fail(cdp::FailureKind::InvalidInput, std::move(message));
}

// A text member of a request body; absent or of another type: the empty text.
inline std::string body_text(const json& body, std::string_view key) {
  return text_of(body, key).value_or("");
}

// An object member of a request body; absent or of another type: an empty object.
inline json body_object(const json& body, std::string_view key) {
  const json* v = obj_of(body, key);
  return v ? *v : json::object();
}

// The SKP a route works on and the active account its calls go through.
struct SkpTarget {
  std::string skp_id;
  db::Account account;
};

// The query's "skpId" (as given) and the active account; otherwise the reply that ends the
// request: the unreadable query, 400 kPickSkpFirst, or 500 when no account resolves. The SKP is
// asked for before the account is looked up.
std::expected<SkpTarget, http::Reply> skp_target_of_query(app::AppState& app,
                                                          const http::Request& req);
// The same from the JSON body's "skpId" text, trimmed.
std::expected<SkpTarget, http::Reply> skp_target_of_body(app::AppState& app,
                                                         const http::Request& req);

}  // namespace sembrani::skp
