#include "http/guard.h"

#include <fmt/format.h>

#include "util/text.h"
#include "util/url.h"

namespace sembrani::http {

std::optional<Reply> local_access_guard(std::uint16_t port, const Request& req) {
  if (!req.path.starts_with("/api/")) return std::nullopt;

  // Fail closed: a Host that is sent but cannot be read as text, or an Origin with no Host to
  // hold it against, is refused like a foreign Host. Only a request with neither (a local tool)
  // skips the Host check.
  auto readable_host = req.header_text("Host");
  if (req.header("Host") && !readable_host) return json_error_text(403, kGuardHost);
  std::string host = ascii_lower(trim(readable_host.value_or("")));
  if (host.empty() && req.header("Origin")) return json_error_text(403, kGuardHost);
  if (!host.empty() && host != fmt::format("127.0.0.1:{}", port) &&
      host != fmt::format("localhost:{}", port) && host != fmt::format("[::1]:{}", port))
    return json_error_text(403, kGuardHost);

  if (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS") return std::nullopt;

  std::string site = ascii_lower(trim(req.header_text("Sec-Fetch-Site").value_or("")));
  if (site == "cross-site") return json_error_text(403, kGuardCrossSite);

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
