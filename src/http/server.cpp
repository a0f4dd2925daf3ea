#include "http/server.h"

#include <fcntl.h>
#include <sys/socket.h>

#include "http/guard.h"

namespace sembrani::http {

namespace {

constexpr size_t kWorkers = 64;

// SO_REUSEADDR lets a restart rebind while old connections linger in TIME_WAIT; unlike the
// library's default SO_REUSEPORT it never lets a second process listen on the same port.
void socket_options(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::fcntl(sock, F_SETFD, FD_CLOEXEC);
}

bool is_body_method(const std::string& m) {
  return m == "POST" || m == "PUT" || m == "DELETE" || m == "PATCH";
}

Request make_request(const httplib::Request& raw) {
  Request r;
  r.method = raw.method;
  r.path = raw.path;
  if (auto q = raw.target.find('?'); q != std::string::npos) r.query = raw.target.substr(q + 1);
  for (const auto& [k, v] : raw.headers) r.headers.emplace_back(k, v);
  return r;
}

void write_reply(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [k, v] : reply.headers) res.set_header(k, v);
  if (reply.use_static_body) {
    std::string_view data = reply.static_body;
    res.set_content_provider(data.size(), reply.content_type,
                             [data](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(data.data() + offset,
                                                 std::min(length, data.size() - offset));
                             });
  } else if (!reply.content_type.empty()) {
    res.set_content(reply.body, reply.content_type);
  } else {
    res.body = reply.body;
  }
}

// Reads the body through the framework's reader exactly once: up to the limit it is kept, beyond
// it discarded (so the connection stays usable), and a request without length or chunking has
// none.
struct BodyState {
  const httplib::Request* raw;
  const httplib::ContentReader* reader;
  bool consumed = false;

  bool has_body() const {
    if (raw->has_header("Transfer-Encoding")) return true;
    return raw->get_header_value<uint64_t>("Content-Length") > 0;
  }

  BodyRead read(bool keep) {
    BodyRead out;
    if (consumed || !has_body()) {
      consumed = true;
      return out;
    }
    consumed = true;
    bool ok = (*reader)([&](const char* data, size_t n) {
      if (keep && !out.too_long) {
        if (out.bytes.size() + n > kBodyLimit) {
          out.too_long = true;
          out.bytes.clear();
          out.bytes.shrink_to_fit();
        } else {
          out.bytes.append(data, n);
        }
      }
      return true;
    });
    if (!ok && !out.too_long) out.error = "error reading a body from connection";
    return out;
  }
};

}  // namespace

LocalServer::LocalServer(app::AppState& app, std::atomic<std::uint16_t>& port, Router router)
    : app_(app),
      port_(port),
      router_(std::move(router)),
      server_(std::make_unique<httplib::Server>()) {
  auto& s = *server_;
  s.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  s.set_socket_options(socket_options);
  s.set_tcp_nodelay(true);
  s.set_keep_alive_max_count(100000);
  // The body limit is the body readers' own; routes that read no body are not affected.
  s.set_payload_max_length(std::numeric_limits<size_t>::max());

  // Requests that cannot carry a body are answered here, before the framework would read one.
  s.set_pre_routing_handler([this](const httplib::Request& raw, httplib::Response& res) {
    if (is_body_method(raw.method)) return httplib::Server::HandlerResponse::Unhandled;
    Request req = make_request(raw);
    write_reply(answer(req), res);
    return httplib::Server::HandlerResponse::Handled;
  });

  // Methods that may carry a body: the guard and the router still decide before any byte of it
  // is read; whatever the handler leaves unread is drained so the connection stays usable.
  auto with_body = [this](const httplib::Request& raw, httplib::Response& res,
                          const httplib::ContentReader& reader) {
    Request req = make_request(raw);
    auto state = std::make_shared<BodyState>(BodyState{&raw, &reader});
    req.read_body = [state] { return state->read(true); };
    Reply reply = answer(req);
    state->read(false);
    write_reply(reply, res);
  };
  s.Post(".*", with_body);
  s.Put(".*", with_body);
  s.Delete(".*", with_body);
  s.Patch(".*", with_body);
}

Result<std::uint16_t> LocalServer::bind(std::uint16_t preferred) {
  int port = -1;
  if (preferred != 0 && server_->bind_to_port("127.0.0.1", preferred))
    port = preferred;
  else
    port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return fail("Gagal membuka port lokal");
  port_.store(static_cast<std::uint16_t>(port));
  return static_cast<std::uint16_t>(port);
}

Reply LocalServer::answer(Request& req) {
  if (auto refusal = local_access_guard(port_.load(), req)) return std::move(*refusal);
  auto m = router_.match(req.method, req.path);
  if (m.refusal) return std::move(*m.refusal);
  req.param = std::move(m.param);
  return Router::call(*m.handler, app_, req);
}

bool LocalServer::serve() {
  return server_->listen_after_bind();
}

void LocalServer::stop() {
  server_->stop();
}

bool LocalServer::running() const {
  return server_->is_running();
}

}  // namespace sembrani::http
