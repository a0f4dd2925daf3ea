#include "shell/assets.h"

#include <algorithm>
#include <string>

#include "util/text.h"

namespace sembrani::shell {

namespace {

std::string content_type_for(std::string_view path) {
  std::string_view name =
      path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  auto dot = name.rfind('.');
  // A name that begins with its only "." (".env") has no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext = ascii_lower(name.substr(dot + 1));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"},     {"htm", "text/html"},       {"css", "text/css"},
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
      {"svg", "image/svg+xml"},  {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"png", "image/png"},      {"gif", "image/gif"},       {"webp", "image/webp"},
      {"ico", "image/x-icon"},   {"woff", "font/woff"},      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},       {"txt", "text/plain"},      {"map", "application/json"},
  };
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.path < k; });
  if (it == table.end() || it->path != key) return nullptr;
  return &*it;
}

std::string content_security_policy() {
  // Scripts only from the page's own files: no inline script and no inline handler runs, so a
  // text from e-Kinerja or the AI that slipped past an escape cannot become script that calls
  // the local API. Inline styles stay (style attributes). No outside origin for styles or fonts:
  // the page uses the system's fonts, so it works on a closed network and tells no font service
  // who opened it.
  return "default-src 'self' http://127.0.0.1:*; "
         "script-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "img-src 'self' data: https:; "
         "connect-src 'self' http://127.0.0.1:*; "
         "object-src 'none'; "
         "frame-ancestors 'none'; "
         "base-uri 'self';";
}

http::Reply serve_embedded_asset(std::string_view path, std::span<const EmbeddedAsset> table) {
  std::string key(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  const EmbeddedAsset* asset = find_asset(table, key);
  if (!asset) return http::json_error_text(404, kPageNotFound);
  http::Reply r;
  r.static_body = asset->data;
  r.use_static_body = true;
  r.content_type = content_type_for(path);
  r.header("X-Content-Type-Options", "nosniff");
  r.header("X-Frame-Options", "DENY");
  r.header("Referrer-Policy", "no-referrer");
  if (path.size() > 4 && path.ends_with(".html"))
    r.header("Content-Security-Policy", content_security_policy());
  return r;
}

http::Reply handle_index(const http::Request&) {
  return serve_embedded_asset("index.html");
}

http::Reply serve_static_path(std::string_view p, std::span<const EmbeddedAsset> table) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return serve_embedded_asset(p.empty() ? std::string_view("index.html") : p, table);
}

http::Reply handle_static_asset(const http::Request& req) {
  return serve_static_path(req.param);
}

}  // namespace sembrani::shell
