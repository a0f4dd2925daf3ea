#include "http/guard.h"

#include <fmt/format.h>

#include "util/text.h"
#include "util/url.h"

namespace sembrani::http {

namespace {

Reply sent_twice(std::string_view header) {
  return json_error(400, fmt::format(fmt::runtime(kGuardTwice), header));
}

// 127.0.0.1, localhost or [::1], with the bound port (a lower-cased host).
bool is_own_host(std::string_view host, std::uint16_t port) {
  auto colon = host.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view name = host.substr(0, colon);
  return (name == "127.0.0.1" || name == "localhost" || name == "[::1]") &&
         host.substr(colon + 1) == std::to_string(port);
}

}  // namespace

std::optional<Reply> local_access_guard(std::uint16_t port, const Request& req) {
  // A header sent twice would be read on its first value only: a second Host is a malformed
  // request on every path (RFC 9112), a second Origin or Sec-Fetch-Site one under /api/.
  const std::size_t hosts = req.header_count("Host");
  if (hosts > 1) return sent_twice("Host");
  if (!req.path.starts_with("/api/")) return std::nullopt;
  const std::size_t origins = req.header_count("Origin");
  if (origins > 1) return sent_twice("Origin");
  if (req.header_count("Sec-Fetch-Site") > 1) return sent_twice("Sec-Fetch-Site");

  // Fail closed: a Host that is sent but cannot be read as text, or an Origin with no Host to
  // hold it against, is refused like a foreign Host. Only a request with neither (a local tool)
  // skips the Host check.
  auto readable_host = req.header_text("Host");
  if (hosts != 0 && !readable_host) return json_error_text(403, kGuardHost);
  std::string host = ascii_lower(trim(readable_host.value_or("")));
  if (req.authority) {
    // An absolute-form target names the host itself; a Host sent beside it must name the same.
    std::string authority = ascii_lower(*req.authority);
    if (authority.empty() || (hosts != 0 && host != authority))
      return json_error_text(403, kGuardHost);
    host = std::move(authority);
  }
  if (host.empty() && origins != 0) return json_error_text(403, kGuardHost);
  if (!host.empty() && !is_own_host(host, port)) return json_error_text(403, kGuardHost);

  // A cross-site request is refused on every method: reads reach e-Kinerja and store what they
  // learn, too.
  std::string site = ascii_lower(trim(req.header_text("Sec-Fetch-Site").value_or("")));
  if (site.find(',') != std::string::npos) return sent_twice("Sec-Fetch-Site");
  if (site == "cross-site") return json_error_text(403, kGuardCrossSite);

  if (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS") return std::nullopt;

  auto origin = req.header_text("Origin");
  if (!origin) return std::nullopt;
  auto url = parse_url(*origin);
  if (!url) return json_error_text(403, kGuardOrigin);
  std::string authority = url->host;
  if (url->non_default_port) authority += fmt::format(":{}", *url->non_default_port);
  authority = ascii_lower(authority);
  // Only host and port are compared; the scheme is not.
  if (authority.empty()) return json_error_text(403, kGuardOrigin);
  if (authority == host) return std::nullopt;
  return json_error_text(403, kGuardOrigin);
}

}  // namespace sembrani::http
