// What every fake service shares: the record of a request as it arrived (raw target, segments
// decoded one by one, header values exactly as sent), the answer a fake gives, and a small
// loopback HTTP/1.1 server that records every request, hands it to the fake's dispatch function
// and waits out an answer's delay. The server runs on its own threads (one per connection) from
// construction to destruction; the destructor stops it, cutting short any delay still being
// waited out and closing every open connection.
//
// The server is Beast's parser over blocking sockets rather than cpp-httplib: that library
// percent-decodes every request header value, so a fake built on it would see "a%2Fb" sent in a
// header as "a/b" and could not tell a page that forgot to URL-decode its XSRF cookie from one
// that did.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace sembrani::fakes {

struct RecordedRequest {
  std::string method;
  std::string target;                 // raw request target, query included
  std::vector<std::string> segments;  // path segments, each percent-decoded on its own
  std::string query;                  // raw text after "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
  // The value of one query parameter, percent-decoded ("+" stays "+").
  std::optional<std::string> query_param(std::string_view name) const;
  // The value of one cookie of the Cookie header, as sent (not decoded).
  std::optional<std::string> cookie(std::string_view name) const;
  // Segments joined by "/", without a leading "/" ("api/x" for /api/x).
  std::string path() const;
  // method, target, segments, query, headers (names lower-cased), body.
  nlohmann::json to_json() const;
};

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};  // wait before answering
  std::vector<std::pair<std::string, std::string>> headers;

  static Answer json(int status, const nlohmann::json& body);
  // 200 {"success": true, "data": data, "message": "OK"}
  static Answer envelope(const nlohmann::json& data);
  static Answer text(int status, std::string body, std::string content_type = "text/plain");
  static Answer redirect(std::string location);

  // From a scenario or control object: {"status", "json" | "envelope" | "body",
  // "contentType", "delayMs", "headers": {name: value}}; "status" defaults to 200.
  static Result<Answer> from_json(const nlohmann::json& spec);
};

// Decodes every %XX (either case); any other byte, an invalid escape included, is kept.
std::string percent_decode(std::string_view text);
// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX.
std::string percent_encode(std::string_view text);
// "/a/b%2Fc/" gives {"a", "b/c", ""}; "/" gives {}.
std::vector<std::string> split_path(std::string_view path);

class FakeHttpServer {
 public:
  using Dispatch = std::function<Answer(const RecordedRequest&)>;

  // Binds 127.0.0.1 (whatever host name the origin uses) on the port, 0 for a free one, and
  // listens at once; throws std::runtime_error when it cannot.
  FakeHttpServer(std::string host, std::uint16_t port, Dispatch dispatch);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::uint16_t port() const;
  const std::string& host() const;
  std::string origin() const;

  std::vector<RecordedRequest> requests() const;
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::fakes
