/*
 * Checks how embedded web files are looked up and served: status, body and headers over a raw
 * socket, the content type chosen for a path, and the order of the built table. The two socket
 * tests start a TestApp on sample routes over kTable, send hand-written requests through get() and
 * pick the answers apart with the raw_* helpers. The content-type test skips HTTP and calls
 * serve_embedded_asset on its own table. The last test takes the real table from asset_table() and
 * compares one entry with what a default TestApp serves.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "http/server.h"
#include "shell/assets.h"
#include "support/test_app.h"

namespace sembrani::shell {
namespace {

using testing::raw_body;
using testing::raw_header;
using testing::raw_http;
using testing::raw_status;
using testing::TestApp;

// A table shaped like the web folder (sorted by path), so the page rows can be checked before
// the page itself exists.
constexpr EmbeddedAsset kTable[] = {
    {"favicon.svg", "<svg/>"},
    {"index.html", "<!doctype html><p>page</p>"},
    {"js/core.js", "console.log(1)"},
    {"style.css", "body{}"},
};

// The lambdas name kTable without capturing it, which works because it has static storage; the
// routes can therefore outlive this call.
std::vector<http::Route> sample_asset_routes() {
  return {
      {http::Method::Get, "/",
       [](const http::Request&) { return serve_embedded_asset("index.html", kTable); }},
      {http::Method::Get, "/api/health", [](const http::Request&) { return http::json_ok(); }},
      {http::Method::Get, http::kCatchAll,
       [](const http::Request& r) { return serve_static_path(r.param, kTable); }},
  };
}

// The request is written by hand so that `..`, `//` and `%5C` go out as given, where an ordinary
// client might normalise them first.
std::string get(const TestApp& t, const std::string& method, const std::string& target) {
  return raw_http(t.port(), method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(t.port()) + "\r\nConnection: close\r\n\r\n");
}

TEST(Assets, PathsResolveExactlyOverARawSocket) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), sample_asset_routes());
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;  // nullptr: the 404 envelope
    const char* type;
  };
  // An extra leading slash and an encoded backslash still find the file: `/js%5Ccore.js` is served
  // as `js/core.js`. The query plays no part in the lookup. Letter case does matter, and dot
  // segments are refused instead of resolved, so `/js/../style.css` is a 404 although `style.css`
  // exists. A POST to an existing file gives 405 with an empty body and no Content-Type.
  const Case cases[] = {
      {"GET", "/", 200, "<!doctype html><p>page</p>", "text/html"},
      {"GET", "/index.html", 200, "<!doctype html><p>page</p>", "text/html"},
      {"GET", "//js/core.js", 200, "console.log(1)", "text/javascript"},
      {"GET", "/js%5Ccore.js", 200, "console.log(1)", "text/javascript"},
      {"GET", "/style.css?v=2", 200, "body{}", "text/css"},
      {"GET", "/favicon.svg", 200, "<svg/>", "image/svg+xml"},
      {"GET", "/JS/core.js", 404, nullptr, "application/json"},
      {"GET", "/js/../style.css", 404, nullptr, "application/json"},
      {"GET", "/./style.css", 404, nullptr, "application/json"},
      {"GET", "/api/nothing-here", 404, nullptr, "application/json"},
      {"POST", "/index.html", 405, "", nullptr},
  };
  for (const auto& c : cases) {
    std::string label = std::string(c.method) + " " + c.target;
    std::string answer = get(t, c.method, c.target);
    EXPECT_EQ(raw_status(answer), c.status) << label;
    std::string body = raw_body(answer);
    if (c.body) {
      EXPECT_EQ(body, c.body) << label;
    } else {
      EXPECT_EQ(body, R"({"error":"Halaman tidak ditemukan.","ok":false})") << label;
      // The headers checked in the next test belong to served files; the error envelope goes out
      // without this one.
      EXPECT_EQ(raw_header(answer, "X-Frame-Options"), std::nullopt) << label;
    }
    // A null type means the header must be absent, not just empty.
    EXPECT_EQ(raw_header(answer, "Content-Type"),
              c.type ? std::optional<std::string>(c.type) : std::nullopt)
        << label;
  }
}

TEST(Assets, SecurityHeadersOnFilesAndThePolicyOnlyOnPages) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), sample_asset_routes());
  for (const char* target : {"/", "/index.html", "/favicon.svg", "/js/core.js"}) {
    std::string answer = get(t, "GET", target);
    EXPECT_EQ(raw_header(answer, "X-Content-Type-Options"), "nosniff") << target;
    EXPECT_EQ(raw_header(answer, "X-Frame-Options"), "DENY") << target;
    EXPECT_EQ(raw_header(answer, "Referrer-Policy"), "no-referrer") << target;
    EXPECT_EQ(raw_header(answer, "Cache-Control"), std::nullopt) << target;
    // Both targets serve the same HTML page. The string_view wrapping makes this compare text; a
    // bare `==` on `const char*` would compare addresses.
    bool page = std::string_view(target) == "/" || std::string_view(target) == "/index.html";
    EXPECT_EQ(raw_header(answer, "Content-Security-Policy").has_value(), page) << target;
  }
  std::string csp = *raw_header(get(t, "GET", "/"), "Content-Security-Policy");
  EXPECT_EQ(csp,
            "default-src 'self' http://127.0.0.1:*; script-src 'self'; "
            "style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data: https:; "
            "connect-src 'self' http://127.0.0.1:*; object-src 'none'; frame-ancestors 'none'; "
            "base-uri 'self';");
}

TEST(Assets, ContentTypeComesFromTheLastSegmentsExtension) {
  // The dot in `a.b/file` belongs to the folder, so the file has no extension and falls back to
  // octet-stream. `logo.JPG` shows that the extension's case is ignored, unlike the case of a
  // path.
  constexpr EmbeddedAsset table[] = {
      {".env", "x"}, {"a.b/file", "x"}, {"logo.JPG", "x"}, {"photo.jpeg", "x"}, {"x.unknown", "x"}};
  TestApp t;
  struct Case {
    const char* path;
    const char* type;
  };
  for (auto c : {Case{".env", "application/octet-stream"},
                 Case{"a.b/file", "application/octet-stream"}, Case{"logo.JPG", "image/jpeg"},
                 Case{"photo.jpeg", "image/jpeg"}, Case{"x.unknown", "application/octet-stream"}})
    EXPECT_EQ(serve_embedded_asset(c.path, table).content_type, c.type) << c.path;
}

TEST(Assets, TheBuiltTableHoldsTheWebFolderSortedByPath) {
  auto table = asset_table();
  // An empty table would pass the sort check below, so it has to be ruled out first.
  ASSERT_FALSE(table.empty());
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
  const EmbeddedAsset* icon = find_asset(table, "favicon.svg");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->data.starts_with("<svg"));
  // Served through the program's own route table.
  TestApp t;
  auto res = t.get("/favicon.svg");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, icon->data);
  EXPECT_EQ(res.header("Content-Type"), "image/svg+xml");
}

}  // namespace
}  // namespace sembrani::shell
