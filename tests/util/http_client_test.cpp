#include <gtest/gtest.h>

#include "fakes/ekinerja_fake.h"
#include "util/http_client.h"
#include "util/json.h"

namespace sembrani {
namespace {

TEST(HttpClient, SendsMethodBodyAndOnlyTheHeadersGiven) {
  fakes::FakeEkinerja fake;
  fake.accept_token("t");
  HttpClient client(std::chrono::seconds(10));
  struct Case {
    const char* method;
    std::optional<std::string> body;
    std::optional<std::string> content_type;
  };
  const Case cases[] = {
      {"GET", std::nullopt, std::nullopt},
      {"GET", "{}", "application/json"},  // a body must not turn a GET into a POST
      {"POST", "{\"a\":1}", "application/json"},
      {"POST", std::nullopt, std::nullopt},
      {"PUT", "x", "text/plain"},
      {"DELETE", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.method = c.method;
    req.url = fake.origin() + "/api/__echo/x";
    req.headers = {{"Authorization", "Bearer t"}};
    if (c.content_type) req.headers.emplace_back("Content-Type", *c.content_type);
    req.body = c.body;
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().message;
    ASSERT_EQ(res->status, 200) << c.method << " " << res->body;
    json echo = json::parse(res->body)["data"];
    EXPECT_EQ(echo["method"], c.method);
    EXPECT_EQ(echo["body"], c.body.value_or("")) << c.method;
    EXPECT_EQ(echo["headers"].contains("content-type"), c.content_type.has_value()) << c.method;
  }
}

TEST(HttpClient, ReportsATimeoutAsSuch) {
  fakes::FakeEkinerja fake;
  fake.accept_token("t");
  fakes::Answer slow = fakes::Answer::envelope(nullptr);
  slow.delay = std::chrono::milliseconds(2000);
  fake.script("GET", "api/slow", {slow});
  HttpClient client(std::chrono::seconds(10));
  HttpRequest req;
  req.url = fake.origin() + "/api/slow";
  req.headers = {{"Authorization", "Bearer t"}};
  req.timeout = std::chrono::milliseconds(200);
  auto res = client.send(req);
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().timed_out);

  req.url = "http://127.0.0.1:9/";
  res = client.send(req);
  ASSERT_FALSE(res);
  EXPECT_FALSE(res.error().timed_out);
}

}  // namespace
}  // namespace sembrani
