// The local-access guard over a real socket: the bytes go out exactly as written, so no client
// adds, rewrites or drops a Host, Origin or Sec-Fetch-Site header on the way.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "http/guard.h"
#include "jobs/jobs.h"
#include "support/test_app.h"
#include "util/text.h"

namespace sembrani {
namespace {

using testing::raw_body;
using testing::raw_http;
using testing::raw_status;
using testing::TestApp;

std::string with_port(std::string text, std::uint16_t port) {
  for (auto at = text.find("{port}"); at != std::string::npos; at = text.find("{port}"))
    text.replace(at, 6, std::to_string(port));
  return text;
}

struct Header {
  const char* name;
  const char* value;
};

std::string raw_request(const std::string& method, const std::string& target,
                        const std::vector<Header>& headers, std::uint16_t port,
                        const std::string& body = "") {
  std::string out = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& h : headers)
    out += std::string(h.name) + ": " + with_port(h.value, port) + "\r\n";
  if (method == "POST" || method == "PUT" || method == "DELETE") {
    if (!body.empty()) out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  out += "Connection: close\r\n\r\n" + body;
  return out;
}

// Every header name of a raw answer, lower-cased.
std::vector<std::string> header_names(const std::string& answer) {
  std::vector<std::string> names;
  std::string head = answer.substr(0, answer.find("\r\n\r\n"));
  for (size_t pos = head.find("\r\n"); pos != std::string::npos;) {
    size_t next = head.find("\r\n", pos + 2);
    std::string line = head.substr(pos + 2, next == std::string::npos ? next : next - pos - 2);
    if (auto colon = line.find(':'); colon != std::string::npos)
      names.push_back(ascii_lower(line.substr(0, colon)));
    pos = next;
  }
  return names;
}

void expect_no_cors_headers(const std::string& answer, const std::string& what) {
  for (const auto& name : header_names(answer))
    EXPECT_FALSE(name.starts_with("access-control-")) << what << ": " << name;
}

constexpr const char* kPass = nullptr;
const char* const kHost = http::kGuardHost;
const char* const kSite = http::kGuardCrossSite;
const char* const kOrigin = http::kGuardOrigin;

struct Case {
  const char* method;
  const char* target;
  std::vector<Header> headers;
  const char* refusal;      // kPass: the request reaches the router
  int passed_status = 200;  // 0: whatever the page handler answers, only not the guard's 403
};

TEST(LocalAccessGuard, DecidesOnHostSecFetchSiteAndOrigin) {
  TestApp app;
  const Header self{"Host", "127.0.0.1:{port}"};
  const std::vector<Case> cases = {
      // Host, for every method under /api/.
      {"GET", "/api/health", {self}, kPass},
      {"GET", "/api/health", {{"Host", "127.0.0.1:{port}"}}, kPass},
      {"GET", "/api/health", {{"Host", "LOCALHOST:{port}"}}, kPass},
      {"GET", "/api/health", {{"Host", "[::1]:{port}"}}, kPass},
      {"GET", "/api/health", {{"Host", "127.0.0.1"}}, kHost},
      {"GET", "/api/health", {{"Host", "[::1]"}}, kHost},
      {"GET", "/api/health", {{"Host", "localhost"}}, kHost},
      {"GET", "/api/health", {{"Host", "evil.example:{port}"}}, kHost},
      {"GET", "/api/health", {{"Host", "127.0.0.1:{port}.evil.example"}}, kHost},
      {"GET", "/api/health", {{"Host", "127.0.0.1.evil.example:{port}"}}, kHost},
      {"GET", "/api/health", {{"Host", "127.0.0.1:1{port}"}}, kHost},
      {"GET", "/api/health", {}, kPass},
      {"GET", "/api/health", {{"Host", ""}}, kPass},
      // The guard sees the decoded path, as the router does.
      {"GET", "/%61pi/health", {{"Host", "evil.example:{port}"}}, kHost},
      // Outside /api/ nothing is checked.
      {"GET", "/", {{"Host", "evil.example:{port}"}}, kPass, 0},
      // OPTIONS is safe: the Host check only, then the router's 405 (no route has OPTIONS).
      {"OPTIONS", "/api/health", {self}, kPass, 405},
      {"OPTIONS", "/api/health", {}, kPass, 405},
      {"OPTIONS", "/api/health", {{"Host", "evil.example:{port}"}}, kHost},
      {"OPTIONS",
       "/api/jobs/cancel",
       {self, {"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "POST"}},
       kPass,
       405},
      // State-changing methods: Sec-Fetch-Site.
      {"POST", "/api/jobs/cancel", {self}, kPass},
      {"POST", "/api/jobs/cancel", {{"Host", "evil.example:{port}"}}, kHost},
      {"POST", "/api/jobs/cancel", {self, {"Sec-Fetch-Site", "cross-site"}}, kSite},
      {"POST", "/api/jobs/cancel", {self, {"Sec-Fetch-Site", "  Cross-SITE  "}}, kSite},
      {"POST", "/api/jobs/cancel", {self, {"Sec-Fetch-Site", "same-site"}}, kPass},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://127.0.0.1:{port}"}},
       kPass},
      // Origin: host and port must be the Host's; the scheme is not compared.
      {"POST", "/api/jobs/cancel", {self, {"Origin", "http://127.0.0.1:{port}"}}, kPass},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "https://127.0.0.1:{port}"}}, kPass},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "HTTP://127.0.0.1:{port}"}}, kPass},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "http://127.0.0.1:{port}/"}}, kPass},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "http://localhost:{port}"}}, kOrigin},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "http://127.0.0.1"}}, kOrigin},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "null"}}, kOrigin},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "file:///etc/passwd"}}, kOrigin},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "127.0.0.1:{port}"}}, kOrigin},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Origin", "http://127.0.0.1:{port}.evil.example"}},
       kOrigin},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Origin", "http://127.0.0.1.evil.example:{port}"}},
       kOrigin},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Origin", "http://127.0.0.1:{port}@evil.example"}},
       kOrigin},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Origin", "http://evil.example#@127.0.0.1:{port}"}},
       kOrigin},
      {"POST",
       "/api/jobs/cancel",
       {{"Host", "[::1]:{port}"}, {"Origin", "http://[::1]:{port}"}},
       kPass},
      {"POST", "/api/jobs/cancel", {{"Host", "[::1]:{port}"}, {"Origin", "http://[::1]"}}, kOrigin},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "http://[::1]:{port}"}}, kOrigin},
      {"POST",
       "/api/jobs/cancel",
       {{"Host", "LocalHost:{port}"}, {"Origin", "http://LOCALHOST:{port}"}},
       kPass},
      // Fail closed: an Origin without a Host to hold it against is refused like a foreign
      // Host, for every method; a request with neither (a local tool) still meets the rest.
      {"POST", "/api/jobs/cancel", {{"Origin", "http://evil.example"}}, kHost},
      {"POST", "/api/jobs/cancel", {{"Origin", "null"}}, kHost},
      {"POST", "/api/jobs/cancel", {{"Origin", "http://127.0.0.1:{port}"}}, kHost},
      {"GET", "/api/health", {{"Origin", "http://127.0.0.1:{port}"}}, kHost},
      {"POST", "/api/jobs/cancel", {{"Host", ""}, {"Origin", "http://evil.example"}}, kHost},
      {"POST", "/api/jobs/cancel", {{"Sec-Fetch-Site", "cross-site"}}, kSite},
      {"POST", "/api/jobs/cancel", {}, kPass},
      // A Host that is sent but cannot be read as text is refused, not skipped.
      {"GET", "/api/health", {{"Host", "127.0.0.1:{port}\xC3\xA9"}}, kHost},
      {"GET", "/api/health", {{"Host", "\xFF"}}, kHost},
      {"POST", "/api/jobs/cancel", {{"Host", "\x80"}}, kHost},
      {"POST",
       "/api/jobs/cancel",
       {{"Host",
         "\xE2\x80\x8B"
         "127.0.0.1:{port}"},
        {"Origin", "http://evil.example"}},
       kHost},
      // Header values arrive as sent: "%3A" is not a colon.
      {"GET", "/api/health", {{"Host", "127.0.0.1%3A{port}"}}, kHost},
      {"POST", "/api/jobs/cancel", {self, {"Origin", "http://127.0.0.1%3A{port}"}}, kOrigin},
      {"POST", "/api/jobs/cancel", {self, {"Sec-Fetch-Site", "cross%2Dsite"}}, kPass},
      // Every method other than GET, HEAD and OPTIONS is state-changing, also where no route
      // exists for it: the guard answers before the router's 405.
      {"DELETE", "/api/jobs/cancel", {self, {"Origin", "http://evil.example"}}, kOrigin},
      {"DELETE", "/api/jobs/cancel", {self, {"Origin", "http://127.0.0.1:{port}"}}, kPass, 405},
      {"PUT", "/api/health", {self, {"Sec-Fetch-Site", "cross-site"}}, kSite},
      {"TRACE", "/api/health", {self, {"Origin", "http://evil.example"}}, kOrigin},
  };

  for (const auto& c : cases) {
    std::string what = std::string(c.method) + " " + c.target;
    for (const auto& h : c.headers) what += std::string(" | ") + h.name + ": " + h.value;

    // A fresh current job for each case: a cancel that gets through sets its flag.
    std::string job = app.state().jobs.with([&](jobs::JobRegistry& r) {
      return jobs::create_job(r, "daily_push", 1, app.state().clock);
    });
    std::string answer =
        raw_http(app.port(), raw_request(c.method, c.target, c.headers, app.port()));
    bool cancelled =
        app.state().jobs.with([&](jobs::JobRegistry& r) { return jobs::find_job(r, job)->cancel; });

    if (c.refusal) {
      EXPECT_EQ(raw_status(answer), 403) << what;
      auto body = parse_json(raw_body(answer));
      ASSERT_TRUE(body) << what << "\n" << answer;
      EXPECT_EQ(*body, (json{{"ok", false}, {"error", c.refusal}})) << what;
      EXPECT_FALSE(cancelled) << what;
    } else {
      if (c.passed_status == 0)
        EXPECT_TRUE(raw_status(answer) != 0 && raw_status(answer) != 403) << what << "\n" << answer;
      else
        EXPECT_EQ(raw_status(answer), c.passed_status) << what << "\n" << answer;
      bool reached_cancel = std::string(c.target) == "/api/jobs/cancel" && c.passed_status == 200;
      EXPECT_EQ(cancelled, reached_cancel) << what;
    }
    expect_no_cors_headers(answer, what);
  }
}

TEST(LocalAccessGuard, RefusesWhatItCouldReadTwoWaysAndReadsAbsoluteTargets) {
  TestApp app;
  const Header self{"Host", "127.0.0.1:{port}"};
  const Header cross{"Sec-Fetch-Site", "cross-site"};
  const std::string twice_host = fmt::format(fmt::runtime(http::kGuardTwice), "Host");
  const std::string twice_origin = fmt::format(fmt::runtime(http::kGuardTwice), "Origin");
  const std::string twice_site = fmt::format(fmt::runtime(http::kGuardTwice), "Sec-Fetch-Site");
  struct Raw {
    const char* method;
    const char* target;  // "{port}" is the server's
    std::vector<Header> headers;
    int status;
    std::string error;  // the envelope's, "" when the guard lets the request pass (or for HEAD)
  };
  const std::vector<Raw> cases = {
      // A second Host, on any path; a second Origin or Sec-Fetch-Site, or two values in one.
      {"GET", "/api/health", {self, self}, 400, twice_host},
      {"GET", "/api/health", {self, {"Host", "evil.example:{port}"}}, 400, twice_host},
      {"GET", "/api/health", {{"Host", "evil.example:{port}"}, self}, 400, twice_host},
      {"GET", "/", {self, self}, 400, twice_host},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Origin", "http://127.0.0.1:{port}"}, {"Origin", "http://evil.example"}},
       400,
       twice_origin},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "cross-site"}},
       400,
       twice_site},
      {"POST",
       "/api/jobs/cancel",
       {self, {"Sec-Fetch-Site", "same-origin, cross-site"}},
       400,
       twice_site},
      {"GET",
       "/api/health",
       {self, {"Sec-Fetch-Site", "same-origin,same-origin"}},
       400,
       twice_site},
      // Cross-site is refused on every method under /api/, reads included.
      {"GET", "/api/pegawai/detil", {self, cross}, 403, kSite},
      {"GET", "/api/jobs/status", {self, cross}, 403, kSite},
      {"HEAD", "/api/health", {self, cross}, 403, ""},
      {"OPTIONS", "/api/health", {self, cross}, 403, kSite},
      {"GET", "/api/health", {self, {"Sec-Fetch-Site", "same-origin"}}, 200, ""},
      {"GET", "/api/health", {self, {"Sec-Fetch-Site", "none"}}, 200, ""},
      // The absolute form is read as its path; its authority is the Host, and a Host beside
      // it must name the same.
      {"GET", "http://127.0.0.1:{port}/api/health", {self}, 200, ""},
      {"GET", "http://127.0.0.1:{port}/api/health", {}, 200, ""},
      {"GET", "HTTP://LOCALHOST:{port}/api/health?x=1", {{"Host", "localhost:{port}"}}, 200, ""},
      {"POST", "http://127.0.0.1:{port}/api/jobs/cancel", {self}, 200, ""},
      {"GET", "http://127.0.0.1:{port}", {self}, 200, ""},
      {"GET", "http://evil.example:{port}/api/health", {self}, 403, kHost},
      {"GET", "http://evil.example:{port}/api/health", {}, 403, kHost},
      {"GET", "http://127.0.0.1:{port}/api/health", {{"Host", "evil.example:{port}"}}, 403, kHost},
      {"GET", "http://127.0.0.1:{port}/api/health", {{"Host", "localhost:{port}"}}, 403, kHost},
      {"GET", "http:///api/health", {self}, 403, kHost},
      {"GET", "http://127.0.0.1:{port}@evil.example/api/health", {}, 403, kHost},
      {"POST",
       "http://127.0.0.1:{port}/api/jobs/cancel",
       {self, {"Origin", "http://evil.example"}},
       403,
       kOrigin},
  };
  for (const auto& c : cases) {
    std::string target = with_port(c.target, app.port());
    std::string what = std::string(c.method) + " " + target;
    for (const auto& h : c.headers) what += std::string(" | ") + h.name + ": " + h.value;
    std::string job = app.state().jobs.with([&](jobs::JobRegistry& r) {
      return jobs::create_job(r, "daily_push", 1, app.state().clock);
    });
    std::string answer = raw_http(app.port(), raw_request(c.method, target, c.headers, app.port()));
    bool cancelled =
        app.state().jobs.with([&](jobs::JobRegistry& r) { return jobs::find_job(r, job)->cancel; });

    EXPECT_EQ(raw_status(answer), c.status) << what << "\n" << answer;
    if (!c.error.empty()) {
      EXPECT_EQ(parse_json(raw_body(answer)).value_or(json()),
                (json{{"ok", false}, {"error", c.error}}))
          << what;
    }
    EXPECT_EQ(cancelled, target.ends_with("/api/jobs/cancel") && c.status == 200) << what;
  }
}

TEST(LocalAccessGuard, RefusedWriteNeverReachesItsHandler) {
  TestApp app;
  std::string job = app.state().jobs.with([&](jobs::JobRegistry& r) {
    return jobs::create_job(r, "undo_batch", 1, app.state().clock);
  });
  std::string body = json{{"id", job}}.dump();
  std::string answer = raw_http(
      app.port(), raw_request("POST", "/api/jobs/cancel",
                              {{"Host", "127.0.0.1:{port}"}, {"Origin", "http://evil.example"}},
                              app.port(), body));
  EXPECT_EQ(raw_status(answer), 403);
  app.state().jobs.with([&](jobs::JobRegistry& r) {
    EXPECT_FALSE(r.jobs.at(job).cancel);
    EXPECT_TRUE(r.jobs.at(job).logs.empty());
  });
}

TEST(LocalAccessGuard, NoReplyCarriesCorsHeaders) {
  TestApp app;
  const Header self{"Host", "127.0.0.1:{port}"};
  const Header foreign{"Origin", "http://evil.example"};
  struct Probe {
    const char* method;
    const char* target;
    std::vector<Header> headers;
    std::string body;
  };
  const std::vector<Probe> probes = {
      {"GET", "/", {self, foreign}, ""},
      {"GET", "/api/health", {self, foreign}, ""},
      {"HEAD", "/api/health", {self, foreign}, ""},
      {"GET", "/api/no-such-route", {self, foreign}, ""},
      {"GET", "/no-such-file.js", {self, foreign}, ""},
      {"GET", "/api/jobs/status", {self, foreign}, ""},
      {"POST", "/api/health", {self}, ""},                // 405
      {"POST", "/api/jobs/cancel", {self}, "{not json"},  // the reader's refusal
      {"OPTIONS", "/", {self, foreign, {"Access-Control-Request-Method", "POST"}}, ""},
      {"OPTIONS",
       "/api/jobs/cancel",
       {self, foreign, {"Access-Control-Request-Method", "POST"}},
       ""},
      {"POST", "/api/jobs/cancel", {self, foreign}, ""},  // the guard's refusal
  };
  for (const auto& p : probes) {
    std::string what = std::string(p.method) + " " + p.target;
    std::string answer =
        raw_http(app.port(), raw_request(p.method, p.target, p.headers, app.port(), p.body));
    ASSERT_NE(raw_status(answer), 0) << what;
    expect_no_cors_headers(answer, what);
  }
}

}  // namespace
}  // namespace sembrani
