#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http/server.h"
#include "support/test_app.h"

namespace sembrani::http {
namespace {

using testing::TestApp;

// Routes that read their input the ways handlers do, answering what they got.
std::vector<Route> reader_routes() {
  return {
      {Method::Post, "/api/json",
       [](const Request& r) {
         auto body = read_json_body(r);
         if (!body) return std::move(body).error();
         return json_ok({{"got", *body}});
       }},
      {Method::Post, "/api/optional",
       [](const Request& r) {
         auto body = read_optional_json_body(r);
         if (!body) return std::move(body).error();
         return json_ok({{"got", body->value_or(json("none"))}});
       }},
      {Method::Post, "/api/nobody", [](const Request&) { return json_ok(); }},
      {Method::Get, "/api/query",
       [](const Request& r) {
         auto q = read_query(r);
         if (!q) return std::move(q).error();
         return json_ok({{"got", *q}});
       }},
  };
}

TEST(Readers, RefuseBadBodiesWithThePlainTextReplies) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), reader_routes());
  const std::string big(16 * 1024 * 1024, ' ');
  struct Case {
    const char* name;
    const char* path;
    std::optional<std::string> content_type;
    std::string body;
    int status;
    std::string reply;  // exact body, or the start of it for parser messages
    bool prefix;
  };
  const Case cases[] = {
      {"no content type", "/api/json", std::nullopt, "{}", 415,
       "Expected request with `Content-Type: application/json`", false},
      {"text/plain", "/api/json", "text/plain", "{}", 415,
       "Expected request with `Content-Type: application/json`", false},
      {"not JSON", "/api/json", "application/json", "{nope", 400,
       "Failed to parse the request body as JSON: ", true},
      {"empty body", "/api/json", "application/json", "", 400,
       "Failed to parse the request body as JSON: ", true},
      {"over the limit", "/api/json", "application/json", "[" + big + "]", 413,
       "Failed to buffer the request body: length limit exceeded", false},
      {"+json with charset", "/api/json", "application/problem+json; charset=utf-8", "[1]", 200,
       R"({"got":[1],"ok":true})", false},
      {"optional without type", "/api/optional", std::nullopt, "", 200,
       R"({"got":"none","ok":true})", false},
      {"optional text/plain", "/api/optional", "text/plain", "x", 415,
       "Expected request with `Content-Type: application/json`", false},
      {"optional bad JSON", "/api/optional", "application/json", "{", 400,
       "Failed to parse the request body as JSON: ", true},
      {"no reader, 16 MiB", "/api/nobody", "application/json", big, 200, R"({"ok":true})", false},
      {"nested 256 deep", "/api/json", "application/json",
       std::string(255, '[') + "{\"a\":1}" + std::string(255, ']'), 200, R"({"got":[[[)", true},
      {"nested 257 deep", "/api/json", "application/json",
       std::string(256, '[') + "{\"a\":1}" + std::string(256, ']'), 400,
       "Failed to parse the request body as JSON: nested deeper than 256 levels", false},
      {"optional, nested 257 deep", "/api/optional", "application/json",
       std::string(257, '[') + std::string(257, ']'), 400,
       "Failed to parse the request body as JSON: nested deeper than 256 levels", false},
  };
  for (const auto& c : cases) {
    HttpHeaders headers;
    if (c.content_type) headers.emplace_back("Content-Type", *c.content_type);
    auto res = t.send("POST", c.path, c.body, headers);
    EXPECT_EQ(res.status, c.status) << c.name;
    if (c.prefix) {
      EXPECT_TRUE(res.body.starts_with(c.reply)) << c.name << ": " << res.body;
    } else {
      EXPECT_EQ(res.body, c.reply) << c.name;
    }
    if (c.status >= 400) {
      EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8") << c.name;
    }
  }
}

// One keep-alive connection on which each request is sent only after the previous answer arrived.
class Connection {
 public:
  explicit Connection(std::uint16_t port) {
    fd_ = testing::connect_loopback(port);
    ok_ = fd_ >= 0;
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Sends the bytes and reads one answer with a Content-Length body.
  std::string exchange(const std::string& bytes) {
    if (!ok_) return {};
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string in;
    char buf[4096];
    for (;;) {
      auto head_end = in.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        auto len = testing::raw_header(in, "Content-Length");
        size_t want = head_end + 4 + (len ? std::stoul(*len) : 0);
        if (in.size() >= want) return in.substr(0, want);
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 3000) <= 0) return in;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return in;
      in.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

TEST(Readers, ABodyLeftUnreadDoesNotSpoilTheNextRequestOnTheConnection) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), reader_routes());
  std::string host = "Host: 127.0.0.1:" + std::to_string(t.port()) + "\r\n";
  std::string body(200000, 'x');  // larger than any read buffer
  Connection c(t.port());
  for (const char* path : {"/api/nobody", "/api/health-of-nothing"}) {
    std::string first = c.exchange(std::string("POST ") + path + " HTTP/1.1\r\n" + host +
                                   "Content-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_NE(testing::raw_status(first), 0) << path;
    std::string second = c.exchange("GET /api/query?a=1 HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(testing::raw_body(second), R"({"got":{"a":"1"},"ok":true})") << path;
  }
}

TEST(Readers, QueryIsFormDecoded) {
  TestApp t(testing::test_settings(), {}, real_sleeper(), reader_routes());
  auto res = t.get("/api/query?id=a%2Fb+c&empty=&flag&x=%zz&id2=%C3%A9");
  EXPECT_EQ(json::parse(res.body)["got"],
            (json{{"id", "a/b c"}, {"empty", ""}, {"flag", ""}, {"x", "%zz"}, {"id2", "é"}}));
}

}  // namespace
}  // namespace sembrani::http
