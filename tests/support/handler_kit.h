// The handler test kit: handlers called with a request built in the test, as the router would
// call them, without a socket or a server thread. Route tables then run as rows of a table:
// {method, target, headers, body} in, {status, body} out. Tests of what is about HTTP itself
// (guard, router, readers, downloads, start-up) use TestApp and real requests instead.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "http/reply.h"
#include "http/request.h"
#include "http/router.h"
#include "support/helpers.h"
#include "support/test_app.h"
#include "util/http_client.h"
#include "util/json.h"
#include "util/settings.h"

namespace sembrani::testing {

// A request as a test writes it. The target is the path as the router sees it (already
// decoded) with an optional "?query" left raw; a body of none means the request has no body.
struct TestRequest {
  std::string method = "GET";
  std::string target = "/";
  HttpHeaders headers;
  std::optional<std::string> body;

  // The same request with a JSON body and its Content-Type.
  static TestRequest json_body(std::string method, std::string target, const json& body);
};

http::Request make_request(const TestRequest& request);

// The reply's body as JSON; none when it is not JSON.
std::optional<json> reply_json(const http::Reply& reply);

// An AppState over a fresh data folder, with no server: the state handlers and jobs run on.
// The random source of pauses is fixed unless one is given.
class TestState {
 public:
  explicit TestState(BuiltinSettings settings = test_settings(), Clock clock = {},
                     Sleeper sleeper = real_sleeper(), RandomSource random = fixed_random());
  ~TestState();
  TestState(const TestState&) = delete;
  TestState& operator=(const TestState&) = delete;

  app::AppState& state() { return *app_; }
  const fs::path& data_dir() const { return data_dir_; }

  // Through the program's route table: the handler the router picks for the method and path
  // (HEAD, 405 and the catch-all as the router decides), behind its exception catch-all.
  http::Reply call(const TestRequest& request);
  // This handler alone, behind the same catch-all.
  http::Reply call(const http::Handler& handler, const TestRequest& request);

  // Shorthands: a GET of the target, a request with a JSON body.
  http::Reply get(const std::string& target) { return call(TestRequest{"GET", target, {}, {}}); }
  http::Reply send_json(const std::string& method, const std::string& target, const json& body) {
    return call(TestRequest::json_body(method, target, body));
  }

 private:
  TempDir dir_;
  fs::path data_dir_;
  std::unique_ptr<app::AppState> app_;
  std::unique_ptr<http::Router> router_;
};

}  // namespace sembrani::testing
