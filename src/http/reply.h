// One reply type for every route, and its builders. JSON routes answer the envelope:
// {"ok": true, ...} on success, {"ok": false, "error": message} on failure.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/failure.h"
#include "util/json.h"

namespace sembrani::http {

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  // When set, the body is these bytes (read-only data that outlives the program's requests)
  // instead of `body`, sent without a copy.
  std::string_view static_body;
  bool use_static_body = false;
  std::vector<std::pair<std::string, std::string>> headers;

  Reply& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// A JSON value as the reply (status 200 unless given).
Reply json_reply(const json& value, int status = 200);
// {"ok": true} merged with the given members.
Reply json_ok(json members = json::object(), int status = 200);
Reply json_error(int status, std::string message);
Reply json_error_text(int status, std::string_view text);
// The server framework's plain-text refusal (bodies and queries refused before a handler runs).
Reply plain_refusal(int status, std::string text);
// A download: the bytes with a Content-Type and `attachment; filename="{}"`.
Reply attachment(std::string body, std::string content_type, std::string_view filename);

// The status of a local failure, by its kind alone: 404 not found, 400 invalid input, 500 a
// record that cannot be read or storage that cannot be used.
int local_failure_status(const LocalFailure& failure);
// The failure's envelope with that status and its message.
Reply local_failure_reply(const LocalFailure& failure);

inline constexpr const char* kInternalError = "Terjadi kesalahan internal pada Sembrani.";

}  // namespace sembrani::http
