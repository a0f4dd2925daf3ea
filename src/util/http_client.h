// Outgoing HTTP(S) through libcurl. One client per purpose (e-Kinerja, updater, AI), each with
// its own total time-out; a request may override it. Proxies come from the environment, except
// that loopback addresses never go through one. TLS is verified. Thread-safe: every request uses
// its own transfer handle.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sembrani {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // names lower-cased
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
};

struct HttpError {
  bool timed_out = false;
  std::string message;  // libcurl's description
};

class HttpClient {
 public:
  // No time-out when none is given.
  explicit HttpClient(std::optional<std::chrono::seconds> total_timeout = std::nullopt);

  std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;

  std::optional<std::chrono::seconds> total_timeout() const { return total_timeout_; }

 private:
  std::optional<std::chrono::seconds> total_timeout_;
};

// Form encoding (application/x-www-form-urlencoded) of name/value pairs.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace sembrani
