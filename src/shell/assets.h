// GET "/" and GET "/{*path}": the embedded web files with their content types and security
// headers; a missing file answers the JSON 404 envelope.
#pragma once

#include <string_view>

#include "http/reply.h"
#include "http/request.h"
#include "shell/asset_table.h"

namespace sembrani::shell {

inline constexpr const char* kPageNotFound = "Halaman tidak ditemukan.";

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key);
// Looks the path up (backslashes read as "/", case-sensitive, "." and ".." not resolved).
http::Reply serve_embedded_asset(std::string_view path,
                                 std::span<const EmbeddedAsset> table = asset_table());
// The catch-all's answer for its path parameter: leading "/" skipped, nothing left is the page.
http::Reply serve_static_path(std::string_view param,
                              std::span<const EmbeddedAsset> table = asset_table());
http::Reply handle_index(const http::Request& req);
http::Reply handle_static_asset(const http::Request& req);
// The Content-Security-Policy of the page (no outside style or font origin).
std::string content_security_policy();

}  // namespace sembrani::shell
