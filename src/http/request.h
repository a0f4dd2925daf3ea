// The request as handlers see it, and the readers of bodies and queries. A reader gives the
// parsed input or the ready refusal (the framework's plain-text reply, not the envelope).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/reply.h"
#include "util/json.h"

namespace sembrani::http {

inline constexpr size_t kBodyLimit = 15 * 1024 * 1024;  // 15,728,640 bytes

struct BodyRead {
  std::string bytes;                 // at most kBodyLimit bytes
  bool too_long = false;             // more than kBodyLimit bytes arrived (the rest was discarded)
  std::optional<std::string> error;  // the body could not be read
};

struct Request {
  std::string method;
  std::string path;   // percent-decoded, without the query
  std::string query;  // raw text after "?", empty when none
  std::string param;  // the catch-all route's parameter (path after the first "/")
  std::vector<std::pair<std::string, std::string>> headers;
  // Reads the whole body once (null: the request has no body to read).
  std::function<BodyRead()> read_body;

  // The first value of a header (case-insensitive name), exactly as received.
  std::optional<std::string> header(std::string_view name) const;
  // The same, only when every byte is visible ASCII or a tab; otherwise absent.
  std::optional<std::string> header_text(std::string_view name) const;
  // The body, read on first use and kept.
  const BodyRead& body() const;

 private:
  mutable std::optional<BodyRead> body_;
};

using QueryMap = std::map<std::string, std::string>;

// A required JSON body: a JSON content type and one JSON value, nested at most kJsonDepthLimit
// deep.
std::expected<json, Reply> read_json_body(const Request& req);
// No Content-Type header: no body (none). A JSON content type: as read_json_body. Any other
// content type: refused.
std::expected<std::optional<json>, Reply> read_optional_json_body(const Request& req);
// The query split at "&" and "=", names and values form-decoded (a later duplicate wins).
std::expected<QueryMap, Reply> read_query(const Request& req);
// %XX is a byte (a "%" without two hex digits after it stays); with plus_is_space "+" is a
// blank too. Gives bytes as decoded, valid UTF-8 or not.
std::string percent_decode(std::string_view text, bool plus_is_space);
// Form-decoding of one query part: "+" is a blank, %XX a byte; invalid UTF-8 is replaced.
std::string form_decode(std::string_view text);

bool is_json_content_type(std::string_view content_type);

inline constexpr const char* kRefusalContentType =
    "Expected request with `Content-Type: application/json`";

}  // namespace sembrani::http
