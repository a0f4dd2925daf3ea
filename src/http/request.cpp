/*
 * Looks up headers, reads bodies and decodes queries for handlers. The JSON readers check
 * Content-Type first, then take the bytes through Request::body(), so a refused type leaves the
 * body unread. Queries are split while still encoded and each part is decoded afterwards.
 */
#include "http/request.h"

#include "util/text.h"

namespace sembrani::http {

std::optional<std::string> Request::header(std::string_view name) const {
  std::string lower = ascii_lower(name);
  for (const auto& [k, v] : headers)
    if (ascii_lower(k) == lower) return v;
  return std::nullopt;
}

std::optional<std::string> Request::header_text(std::string_view name) const {
  auto v = header(name);
  if (!v) return std::nullopt;
  for (unsigned char c : *v)
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  return v;
}

const BodyRead& Request::body() const {
  // The result is kept because read_body takes the bytes off the connection: a second run would
  // find none. An error or an overlong body is kept the same way.
  if (!body_) body_ = read_body ? read_body() : BodyRead{};
  return *body_;
}

bool is_json_content_type(std::string_view content_type) {
  // Parameters are cut off first: "application/json; charset=utf-8" leaves "application/json".
  // Without a ";" find gives npos and substr keeps the whole text.
  std::string ct = ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
  auto slash = ct.find('/');
  if (slash == std::string::npos) return false;
  std::string type = trim(ct.substr(0, slash));
  std::string subtype = trim(ct.substr(slash + 1));
  // "application/problem+json" passes, "text/json" does not.
  return type == "application" && (subtype == "json" || subtype.ends_with("+json"));
}

namespace {

std::expected<json, Reply> parse_body(const Request& req) {
  const BodyRead& body = req.body();
  // Tested before parsing, because an overlong body comes with no bytes and would otherwise be
  // answered as a JSON syntax error.
  if (body.too_long)
    return std::unexpected(
        plain_refusal(413, "Failed to buffer the request body: length limit exceeded"));
  if (body.error)
    return std::unexpected(plain_refusal(400, "Failed to buffer the request body: " + *body.error));
  auto parsed = parse_json_detailed(body.bytes);
  if (!parsed)
    return std::unexpected(
        plain_refusal(400, "Failed to parse the request body as JSON: " + parsed.error().message));
  return std::move(*parsed);
}

}  // namespace

std::expected<json, Reply> read_json_body(const Request& req) {
  auto ct = req.header("Content-Type");
  if (!ct || !is_json_content_type(*ct))
    return std::unexpected(plain_refusal(415, kRefusalContentType));
  return parse_body(req);
}

std::expected<std::optional<json>, Reply> read_optional_json_body(const Request& req) {
  auto ct = req.header("Content-Type");
  // Decided by the header alone: a body sent without a Content-Type is ignored, not read.
  if (!ct) return std::optional<json>{};
  if (!is_json_content_type(*ct)) return std::unexpected(plain_refusal(415, kRefusalContentType));
  auto parsed = parse_body(req);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return std::optional<json>(std::move(*parsed));
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. A cut-off "%4" at the end fails the length test
      // and stays as it is.
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string form_decode(std::string_view text) {
  // UTF-8 is repaired only after decoding, as one character may span several escapes: %C3%A9 is
  // two bytes but one letter.
  return to_valid_utf8(percent_decode(text, true));
}

std::expected<QueryMap, Reply> read_query(const Request& req) {
  QueryMap out;
  std::string_view q = req.query;
  size_t start = 0;
  // With start equal to the size, an empty query or a trailing "&" gives one empty pair, which is
  // skipped; the next start is past the size and ends the loop.
  while (start <= q.size()) {
    size_t end = q.find('&', start);
    if (end == std::string_view::npos) end = q.size();
    std::string_view pair = q.substr(start, end - start);
    if (!pair.empty()) {
      // Only the first "=" separates, so "a=b=c" is a with "b=c", and a bare "a" has an empty
      // value. An encoded %26 or %3D stays part of its name or value.
      size_t eq = pair.find('=');
      std::string name = form_decode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : form_decode(pair.substr(eq + 1));
      out[std::move(name)] = std::move(value);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace sembrani::http
