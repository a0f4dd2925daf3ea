#include <gtest/gtest.h>

#include "http/server.h"
#include "support/test_app.h"

namespace sembrani::http {
namespace {

using testing::raw_body;
using testing::raw_header;
using testing::raw_http;
using testing::raw_status;
using testing::TestApp;

Reply named(std::string name) {
  return json_ok({{"handler", std::move(name)}});
}

// A table in the shape of the real one: a path with several methods, the index page and the
// catch-all.
std::vector<Route> sample_routes() {
  return {
      {Method::Get, "/", [](const Request&) { return named("index"); }},
      {Method::Get, "/api/health", [](const Request&) { return named("health"); }},
      {Method::Get, "/api/daily", [](const Request&) { return named("daily-get"); }},
      {Method::Put, "/api/daily", [](const Request&) { return named("daily-put"); }},
      {Method::Delete, "/api/daily", [](const Request&) { return named("daily-delete"); }},
      {Method::Post, "/api/boom",
       [](const Request&) -> Reply { throw std::runtime_error("secret detail"); }},
      {Method::Get, kCatchAll, [](const Request& r) { return named("asset:" + r.param); }},
  };
}

std::string request(const TestApp& t, const std::string& method, const std::string& target) {
  std::string host = "127.0.0.1:" + std::to_string(t.port());
  std::string length = method == "GET" || method == "HEAD" ? "" : "Content-Length: 0\r\n";
  return raw_http(t.port(), method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + length +
                                "Connection: close\r\n\r\n");
}

TEST(Router, MethodsOfAPathDecideHandlerOr405WithAllow) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), sample_routes());
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body_has;  // a text the body contains, or "" for an empty body
    const char* allow;     // the Allow header, or nullptr when there is none
  };
  const Case cases[] = {
      {"GET", "/api/health", 200, "\"health\"", nullptr},
      {"HEAD", "/api/health", 200, "", nullptr},
      {"POST", "/api/health", 405, "", "GET,HEAD"},
      {"DELETE", "/api/daily", 200, "daily-delete", nullptr},
      {"PUT", "/api/daily", 200, "daily-put", nullptr},
      {"PATCH", "/api/daily", 405, "", "GET,HEAD,PUT,DELETE"},
      {"OPTIONS", "/api/daily", 405, "", "GET,HEAD,PUT,DELETE"},
      {"GET", "/api/unknown", 200, "asset:api/unknown", nullptr},
      {"POST", "/api/unknown", 405, "", "GET,HEAD"},
      {"GET", "/", 200, "\"index\"", nullptr},
      {"POST", "/", 405, "", "GET,HEAD"},
      {"GET", "/api/health/", 200, "asset:api/health/", nullptr},
      {"GET", "/a%2Fb?x=1", 200, "asset:a/b", nullptr},
  };
  for (const auto& c : cases) {
    std::string answer = request(t, c.method, c.target);
    std::string label = std::string(c.method) + " " + c.target;
    EXPECT_EQ(raw_status(answer), c.status) << label;
    std::string body = raw_body(answer);
    if (*c.body_has) {
      EXPECT_NE(body.find(c.body_has), std::string::npos) << label << ": " << body;
    } else {
      EXPECT_EQ(body, "") << label;
    }
    EXPECT_EQ(raw_header(answer, "Allow"),
              c.allow ? std::optional<std::string>(c.allow) : std::nullopt)
        << label;
  }
}

TEST(Router, HeadAnswersTheGetHeadersWithoutABody) {
  TestApp t;
  std::string get = request(t, "GET", "/api/health");
  std::string head = request(t, "HEAD", "/api/health");
  EXPECT_EQ(raw_status(head), 200);
  EXPECT_EQ(raw_header(head, "Content-Type"), raw_header(get, "Content-Type"));
  EXPECT_EQ(raw_header(head, "Content-Length"), raw_header(get, "Content-Length"));
  EXPECT_EQ(raw_body(head), "");
  json health = json::parse(raw_body(get));
  EXPECT_EQ(health, (json{{"ok", true}, {"version", "8.1.0"}, {"port", t.port()}}));
}

TEST(Router, AnEscapedExceptionBecomesA500EnvelopeWithoutItsDetail) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), sample_routes());
  std::string answer = request(t, "POST", "/api/boom");
  EXPECT_EQ(raw_status(answer), 500);
  json body = json::parse(raw_body(answer));
  EXPECT_EQ(body["ok"], false);
  EXPECT_EQ(body["error"], kInternalError);
  // The server goes on serving.
  EXPECT_EQ(raw_status(request(t, "GET", "/api/health")), 200);
}

TEST(Router, CatchAllRefusesAPathThatIsNotUtf8) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), sample_routes());
  EXPECT_EQ(raw_status(request(t, "GET", "/%FF%FE")), 400);
}

TEST(Server, TakesAFreePortWhenThePreferredOneIsBusyAndNeverSharesIt) {
  TestApp first;  // on some free port
  BuiltinSettings s = testing::test_settings();
  s.preferred_port = first.port();
  TestApp second(s);
  EXPECT_NE(second.port(), first.port());
  EXPECT_EQ(second.state().port.load(), second.port());
  // Each server reports its own port; the first still owns its port alone.
  EXPECT_EQ(json::parse(second.get("/api/health").body)["port"], second.port());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(json::parse(first.get("/api/health").body)["port"], first.port());
}

}  // namespace
}  // namespace sembrani::http
