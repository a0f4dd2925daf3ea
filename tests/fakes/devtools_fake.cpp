#include "fakes/devtools_fake.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace sembrani::fakes {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

DevtoolsStep DevtoolsStep::text(std::string payload) {
  return {Kind::Text, std::move(payload), {}};
}
DevtoolsStep DevtoolsStep::answer(const nlohmann::json& result, int id) {
  return text(nlohmann::json{{"id", id}, {"result", result}}.dump());
}
DevtoolsStep DevtoolsStep::value(const nlohmann::json& value) {
  return answer({{"result", {{"type", "object"}, {"value", value}}}});
}
DevtoolsStep DevtoolsStep::binary(std::string payload) {
  return {Kind::Binary, std::move(payload), {}};
}
DevtoolsStep DevtoolsStep::ping() {
  return {Kind::Ping, {}, {}};
}
DevtoolsStep DevtoolsStep::close() {
  return {Kind::Close, {}, {}};
}
DevtoolsStep DevtoolsStep::drop() {
  return {Kind::Drop, {}, {}};
}
DevtoolsStep DevtoolsStep::reset() {
  return {Kind::Reset, {}, {}};
}
DevtoolsStep DevtoolsStep::silence() {
  return {Kind::Silence, {}, {}};
}
DevtoolsStep DevtoolsStep::wait(std::chrono::milliseconds pause) {
  return {Kind::Pause, {}, pause};
}

std::optional<std::string> DevtoolsRequest::header(std::string_view name) const {
  std::string want = lower(name);
  for (const auto& [k, v] : headers)
    if (lower(k) == want) return v;
  return std::nullopt;
}

struct FakeDevtools::Impl {
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread accept_thread;

  mutable std::mutex mu;
  std::string list_body = "[]";
  int new_tab_status = 200;
  Handshake handshake = Handshake::Accept;
  std::vector<std::vector<DevtoolsStep>> scripts{{DevtoolsStep::value(nullptr)}};
  size_t next_script = 0;
  std::vector<DevtoolsRequest> requests;
  std::vector<std::string> messages;
  int ws_connections = 0;
  std::vector<int> close_codes;
  // Open connections, so that the destructor can wake threads blocked in a read. A connection
  // leaves the set before its socket closes, so no reused descriptor is ever shut down.
  std::set<int> open_fds;
  std::vector<std::thread> workers;

  void accept_loop() {
    for (;;) {
      tcp::socket socket(ioc);
      beast::error_code ec;
      acceptor.accept(socket, ec);
      if (stopping) return;
      if (ec) continue;
      std::lock_guard lock(mu);
      open_fds.insert(socket.native_handle());
      workers.emplace_back([this, s = std::move(socket)]() mutable { serve(s); });
    }
  }

  void forget(tcp::socket& socket) {
    std::lock_guard lock(mu);
    open_fds.erase(socket.native_handle());
  }

  void serve(tcp::socket& socket) {
    serve_request(socket);
    forget(socket);
    beast::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  void serve_request(tcp::socket& socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    beast::error_code ec;
    http::read(socket, buffer, req, ec);
    if (ec) return;
    DevtoolsRequest record{std::string(req.method_string()), std::string(req.target()), {}};
    for (const auto& field : req)
      record.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    Handshake mode;
    {
      std::lock_guard lock(mu);
      requests.push_back(record);
      mode = handshake;
    }
    if (websocket::is_upgrade(req)) {
      if (mode == Handshake::Accept) return serve_websocket(socket, req);
      if (mode == Handshake::Stall) return wait_for_close(socket);
    }
    http::response<http::string_body> res;
    res.version(11);
    res.keep_alive(false);
    res.set(http::field::content_type, "application/json; charset=UTF-8");
    {
      std::lock_guard lock(mu);
      if (websocket::is_upgrade(req)) {
        res.result(http::status::not_found);
        res.body() = "No such target id";
      } else if (record.target == "/json/list" || record.target == "/json") {
        res.result(http::status::ok);
        res.body() = list_body;
      } else if (record.target.starts_with("/json/new")) {
        res.result(static_cast<unsigned>(new_tab_status));
        res.body() = "{}";
      } else {
        res.result(http::status::not_found);
      }
    }
    res.prepare_payload();
    http::write(socket, res, ec);
  }

  static void wait_for_close(tcp::socket& socket) {
    char buf[512];
    beast::error_code ec;
    while (!ec) socket.read_some(net::buffer(buf), ec);
  }

  void serve_websocket(tcp::socket& socket, const http::request<http::string_body>& req) {
    websocket::stream<tcp::socket&> ws(socket);
    beast::error_code ec;
    ws.accept(req, ec);
    if (ec) return;
    std::vector<DevtoolsStep> steps;
    {
      std::lock_guard lock(mu);
      ++ws_connections;
      steps = scripts[std::min(next_script, scripts.size() - 1)];
      ++next_script;
    }
    beast::flat_buffer buffer;
    ws.read(buffer, ec);
    if (ec) return;
    {
      std::lock_guard lock(mu);
      messages.push_back(beast::buffers_to_string(buffer.data()));
    }
    for (const auto& step : steps) {
      switch (step.kind) {
        case DevtoolsStep::Kind::Text:
        case DevtoolsStep::Kind::Binary:
          ws.text(step.kind == DevtoolsStep::Kind::Text);
          ws.write(net::buffer(step.payload), ec);
          break;
        case DevtoolsStep::Kind::Ping:
          ws.ping({}, ec);
          break;
        case DevtoolsStep::Kind::Close:
          ws.close(websocket::close_code::normal, ec);
          return;
        case DevtoolsStep::Kind::Drop:
          return;
        case DevtoolsStep::Kind::Reset:
          // A zero linger time makes the close send RST instead of FIN.
          socket.set_option(net::socket_base::linger(true, 0), ec);
          forget(socket);
          socket.close(ec);
          return;
        case DevtoolsStep::Kind::Silence:
          wait_for_close(socket);
          return;
        case DevtoolsStep::Kind::Pause:
          std::this_thread::sleep_for(step.pause);
          break;
      }
      if (ec) return;
    }
    // Until the client closes: answer its close frame, drop anything else.
    while (!ec) {
      buffer.clear();
      ws.read(buffer, ec);
    }
    if (ec == websocket::error::closed) {
      std::lock_guard lock(mu);
      close_codes.push_back(ws.reason().code);
    }
  }
};

FakeDevtools::FakeDevtools() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint endpoint(net::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

FakeDevtools::~FakeDevtools() {
  impl_->stopping = true;
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  impl_->accept_thread.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mu);
    for (int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
    workers.swap(impl_->workers);
  }
  for (auto& t : workers) t.join();
}

std::uint16_t FakeDevtools::port() const {
  return impl_->port;
}

std::string FakeDevtools::ws_url(std::string_view id) const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port) + "/devtools/page/" + std::string(id);
}

void FakeDevtools::set_list_body(std::string body) {
  std::lock_guard lock(impl_->mu);
  impl_->list_body = std::move(body);
}

void FakeDevtools::set_list(const nlohmann::json& list) {
  set_list_body(list.dump());
}

void FakeDevtools::set_page(const std::string& url) {
  set_list(nlohmann::json::array(
      {{{"id", "page-1"}, {"type", "page"}, {"url", url}, {"webSocketDebuggerUrl", ws_url()}}}));
}

void FakeDevtools::set_new_tab_status(int status) {
  std::lock_guard lock(impl_->mu);
  impl_->new_tab_status = status;
}

void FakeDevtools::set_handshake(Handshake mode) {
  std::lock_guard lock(impl_->mu);
  impl_->handshake = mode;
}

void FakeDevtools::script(std::vector<std::vector<DevtoolsStep>> per_connection) {
  std::lock_guard lock(impl_->mu);
  if (per_connection.empty()) per_connection.push_back({});
  impl_->scripts = std::move(per_connection);
  impl_->next_script = 0;
}

std::vector<DevtoolsRequest> FakeDevtools::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::vector<std::string> FakeDevtools::messages() const {
  std::lock_guard lock(impl_->mu);
  return impl_->messages;
}

std::vector<int> FakeDevtools::client_close_codes() const {
  std::lock_guard lock(impl_->mu);
  return impl_->close_codes;
}

int FakeDevtools::websocket_connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->ws_connections;
}

}  // namespace sembrani::fakes
