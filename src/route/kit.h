// What every feature route shares, below the features: the opening that reads a request's input
// and resolves the active account its calls go through, the members of a JSON body, and the
// replies of e-Kinerja calls. Stateless; safe from any thread holding no lock.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cdp/failure.h"
#include "db/accounts.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"
#include "util/json.h"

namespace sembrani::route {

// {"ok": true, "data": ...}, or the failure with cdp::failure_status and its message.
http::Reply kinerja_reply(cdp::KinerjaResult<json> result);
// The failure alone, with the status kinerja_reply gives it.
http::Reply kinerja_error(const cdp::KinerjaFailure& failure);

// A text member of a request body; absent or of another type: the empty text.
std::string body_text(const json& body, std::string_view key);
// An object member of a request body; absent or of another type: an empty object.
json body_object(const json& body, std::string_view key);

// The active account, or the reply that ends the request: 500 with the storage's message (no
// account can be resolved).
std::expected<db::Account, http::Reply> active_account(const db::Storage& storage);

// A request's input and the account its calls go through.
template <class Input>
struct Opened {
  Input input;
  db::Account account;
};

// The opening of a route: the input as `read` gives it (http::read_json_body, http::read_query,
// ...), then the active account; otherwise the reply that ends the request, the reader's refusal
// before any account is looked up.
template <class Read>
auto open_with(const db::Storage& storage, const http::Request& req, Read&& read)
    -> std::expected<Opened<typename std::invoke_result_t<Read, const http::Request&>::value_type>,
                     http::Reply> {
  using Input = typename std::invoke_result_t<Read, const http::Request&>::value_type;
  auto input = std::forward<Read>(read)(req);
  if (!input) return std::unexpected(std::move(input).error());
  auto account = active_account(storage);
  if (!account) return std::unexpected(std::move(account).error());
  return Opened<Input>{std::move(*input), std::move(*account)};
}

// The two openings nearly every route has: a required JSON body, or the query.
inline auto open_body(const db::Storage& storage, const http::Request& req) {
  return open_with(storage, req, http::read_json_body);
}
inline auto open_query(const db::Storage& storage, const http::Request& req) {
  return open_with(storage, req, http::read_query);
}

}  // namespace sembrani::route
