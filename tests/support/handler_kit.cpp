#include "support/handler_kit.h"

#include <stdexcept>

#include "app/routes.h"
#include "db/storage.h"

namespace sembrani::testing {

TestRequest TestRequest::json_body(std::string method, std::string target, const json& body) {
  return {
      std::move(method), std::move(target), {{"Content-Type", "application/json"}}, body.dump()};
}

http::Request make_request(const TestRequest& request) {
  http::Request req;
  req.method = request.method;
  auto q = request.target.find('?');
  req.path = request.target.substr(0, q);
  req.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
  req.headers = request.headers;
  if (request.body) {
    req.read_body = [bytes = *request.body] {
      http::BodyRead read;
      read.bytes = bytes;
      return read;
    };
  }
  return req;
}

std::optional<json> reply_json(const http::Reply& reply) {
  auto parsed = parse_json(reply.use_static_body ? std::string(reply.static_body) : reply.body);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

TestState::TestState(BuiltinSettings settings, Clock clock, Sleeper sleeper, RandomSource random) {
  data_dir_ = dir_.path() / "data";
  auto storage = db::init_storage(dir_.path(), data_dir_, clock);
  if (!storage) throw std::runtime_error(storage.error());
  app_ = std::make_unique<app::AppState>(std::move(settings), std::move(*storage), std::move(clock),
                                         std::move(sleeper), std::move(random));
  router_ = std::make_unique<http::Router>(app::route_table(*app_));
}

TestState::~TestState() {
  // A job started by a handler holds references into the state.
  wait_for_job_threads();
}

http::Reply TestState::call(const TestRequest& request) {
  http::Request req = make_request(request);
  auto match = router_->match(req.method, req.path);
  if (!match.handler) return match.refusal.value_or(http::Reply{});
  req.param = match.param;
  return http::Router::call(*match.handler, req);
}

http::Reply TestState::call(const http::Handler& handler, const TestRequest& request) {
  return http::Router::call(handler, make_request(request));
}

}  // namespace sembrani::testing
