#include "http/server.h"

#include <fcntl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/guard.h"
#include "util/text.h"

namespace sembrani::http {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bh = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr std::size_t kChunk = 64 * 1024;

// The path as handlers and the guard see it: %XX decoded ("+" stays), nothing else changed.
std::string decode_path(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string_view sv(beast::string_view s) {
  return {s.data(), s.size()};
}

void set_cloexec(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// What the server's sockets share: everything here is touched only on the io thread, except the
// atomics, the pool (posted to from the io thread) and the router and app (read by workers).
struct Core {
  Core(app::AppState& a, std::atomic<std::uint16_t>& p, Router r, ServerLimits l)
      : app(a), port(p), router(std::move(r)), limits(l) {}

  app::AppState& app;
  std::atomic<std::uint16_t>& port;
  const Router router;
  const ServerLimits limits;
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer accept_pause{io};
  std::optional<net::thread_pool> workers;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};

  void accept();
};

// One connection. Its steps run on the io thread one after another (read a head, let the guard
// and the router decide, hand the handler to a worker, write the reply, drain what the handler
// left of the body, then the next head), so pipelined requests are answered in their order and
// no two steps ever touch the socket at once. While a worker runs the handler, the connection
// waits: the only step it may ask for is the body read, which runs on the io thread too.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Core& core, tcp::socket socket)
      : core_(core), stream_(std::move(socket)), buf_(core.limits.head_bytes + kChunk) {}

  void start() {
    auto& socket = stream_.socket();
    set_cloexec(socket.native_handle());
    error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    stream_.expires_after(core_.limits.head_deadline);
    read_head();
  }

 private:
  enum class BodyState {
    None,    // the request has no body
    Unread,  // nothing of it read yet
    Done,    // read to its end: the connection can carry the next request
    Broken,  // read in part, refused unread or failed: the connection must close
  };

  void read_head() {
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(core_.limits.head_bytes));
    // The body limit is the readers' own (see read_body); the head alone never refuses one.
    // (Not boost::none: this Beast compares a length with an empty optional as greater.)
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    body_.reset();
    bh::async_read_header(
        stream_, buf_, *head_,
        [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
  }

  // A head over the limit before its first line ended is a request line too long.
  bool request_line_ended() const {
    auto data = buf_.data();
    std::string_view seen(static_cast<const char*>(data.data()), data.size());
    return seen.substr(0, core_.limits.head_bytes).find('\n') != std::string_view::npos;
  }

  void on_head(error_code ec) {
    if (ec) {
      if (ec == bh::error::header_limit || ec == bh::error::buffer_overflow)
        return refuse(request_line_ended() ? 431 : 414);
      if (ec == bh::error::end_of_stream || ec == bh::error::partial_message ||
          ec.category() != bh::make_error_code(bh::error::bad_method).category())
        return close_now();  // gone, reset, or the head deadline passed: nobody to answer
      return refuse(400);
    }
    const auto& h = head_->get();
    version_ = h.version();
    keep_alive_ = h.keep_alive();
    if (auto length = head_->content_length())
      content_length_ = *length;
    else
      content_length_.reset();
    chunked_ = head_->chunked();
    body_state_ = head_->is_done() ? BodyState::None : BodyState::Unread;
    expect_continue_ = body_state_ == BodyState::Unread &&
                       ascii_lower(trim(sv(h[bh::field::expect]))) == "100-continue";

    req_ = Request{};
    req_.method = std::string(sv(h.method_string()));
    std::string_view target = sv(h.target());
    auto q = target.find('?');
    req_.path = decode_path(target.substr(0, q));
    if (q != std::string_view::npos) req_.query = std::string(target.substr(q + 1));
    for (const auto& field : h)
      req_.headers.emplace_back(std::string(sv(field.name_string())),
                                std::string(sv(field.value())));
    head_method_ = req_.method == "HEAD";

    // Guard and router are a few comparisons: they answer here, before any byte of the body is
    // read and without taking a worker.
    if (auto refusal = local_access_guard(core_.port.load(), req_))
      return write_reply(std::move(*refusal));
    auto match = core_.router.match(req_.method, req_.path);
    if (match.refusal) return write_reply(std::move(*match.refusal));
    req_.param = std::move(match.param);
    // The worker's task holds the session for as long as the handler may call this.
    req_.read_body = [this] { return body_for_handler(); };
    net::post(*core_.workers, [self = shared_from_this(), handler = match.handler] {
      Reply reply;
      try {
        reply = Router::call(*handler, self->core_.app, self->req_);
      } catch (...) {
        reply = json_error_text(500, kInternalError);
      }
      net::post(self->stream_.get_executor(), [self, reply = std::move(reply)]() mutable {
        self->write_reply(std::move(reply));
      });
    });
  }

  // On a worker, inside the handler: the body read runs on the io thread; the worker waits.
  BodyRead body_for_handler() {
    auto done = std::make_shared<std::promise<BodyRead>>();
    auto result = done->get_future();
    net::post(stream_.get_executor(), [self = shared_from_this(), done] {
      self->read_body(true, [done](BodyRead r) { done->set_value(std::move(r)); });
    });
    // The io thread ends its deadlines itself; only a stop leaves the wait without an answer.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (core_.stopping.load()) {
        BodyRead r;
        r.error = "the server is stopping";
        return r;
      }
    }
    return result.get();
  }

  struct BodyJob {
    bool keep;  // for the handler (kept, up to the limit) or drained
    BodyRead out;
    std::size_t seen = 0;
    std::function<void(BodyRead)> done;
  };

  // Reads the whole body once, under the body deadline: kept for the handler up to kBodyLimit,
  // else dropped. A declared length over the limit is refused without reading a byte of it.
  void read_body(bool keep, std::function<void(BodyRead)> done) {
    if (body_state_ != BodyState::Unread) return done(BodyRead{});
    auto job = std::make_shared<BodyJob>(BodyJob{keep, {}, 0, std::move(done)});
    if (content_length_ && *content_length_ > kBodyLimit) {
      body_state_ = BodyState::Broken;
      job->out.too_long = keep;
      return job->done(std::move(job->out));
    }
    if (keep && content_length_) job->out.bytes.reserve(static_cast<std::size_t>(*content_length_));
    body_.emplace(std::move(*head_));
    body_->body_limit(std::numeric_limits<std::uint64_t>::max());
    head_.reset();
    body_state_ = BodyState::Broken;  // until the last byte arrived
    if (chunk_.empty()) chunk_.resize(kChunk);
    if (expect_continue_) {
      // The client holds the body back until it hears that we want it.
      expect_continue_ = false;
      static constexpr std::string_view k100 = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(core_.limits.write_deadline);
      net::async_write(stream_, net::buffer(k100.data(), k100.size()),
                       [self = shared_from_this(), job](error_code ec, std::size_t) {
                         if (ec) return self->body_failed(*job);
                         self->stream_.expires_after(self->core_.limits.body_deadline);
                         self->body_step(job);
                       });
      return;
    }
    stream_.expires_after(core_.limits.body_deadline);
    body_step(job);
  }

  void body_step(const std::shared_ptr<BodyJob>& job) {
    if (body_->is_done()) {
      body_state_ = BodyState::Done;
      return job->done(std::move(job->out));
    }
    auto& b = body_->get().body();
    b.data = chunk_.data();
    b.size = chunk_.size();
    b.more = true;
    bh::async_read_some(stream_, buf_, *body_,
                        [self = shared_from_this(), job](error_code ec, std::size_t) {
                          if (ec == bh::error::need_buffer) ec = {};
                          if (ec) return self->body_failed(*job);
                          std::size_t got = self->chunk_.size() - self->body_->get().body().size;
                          job->seen += got;
                          if (job->seen > kBodyLimit) {
                            // Only a chunked body gets here: its length was not declared.
                            job->out = BodyRead{};
                            job->out.too_long = job->keep;
                            return job->done(std::move(job->out));
                          }
                          if (job->keep) job->out.bytes.append(self->chunk_.data(), got);
                          self->body_step(job);
                        });
  }

  void body_failed(BodyJob& job) {
    body_state_ = BodyState::Broken;
    job.out = BodyRead{};
    if (job.keep) job.out.error = "error reading a body from connection";
    job.done(std::move(job.out));
  }

  void write_reply(Reply reply) {
    reply_ = std::move(reply);
    // What the handler left of the body is drained after the reply (no memory, no worker) when
    // its length is within the limit; otherwise, and when the client waits for "100 Continue"
    // that never came, the connection closes after this reply.
    bool drainable = body_state_ == BodyState::Unread && !expect_continue_ &&
                     (chunked_ || (content_length_ && *content_length_ <= kBodyLimit));
    close_after_ = !keep_alive_ || body_state_ == BodyState::Broken ||
                   (body_state_ == BodyState::Unread && !drainable);

    std::string_view body =
        reply_.use_static_body ? reply_.static_body : std::string_view(reply_.body);
    res_.emplace();
    res_->version(version_);
    int status = reply_.status >= 100 && reply_.status <= 999 ? reply_.status : 500;
    res_->result(static_cast<unsigned>(status));
    if (!reply_.content_type.empty())
      res_->set(bh::field::content_type, beast::string_view(reply_.content_type));
    for (const auto& [name, value] : reply_.headers)
      res_->insert(beast::string_view(name), beast::string_view(value));
    res_->content_length(body.size());
    res_->keep_alive(!close_after_);
    // HEAD: the GET reply's headers, Content-Length included, and no body. Static bodies are
    // written from where they are, without a copy.
    if (!head_method_)
      res_->body() = bh::span_body<const char>::value_type(body.data(), body.size());
    stream_.expires_after(core_.limits.write_deadline);
    bh::async_write(stream_, *res_, [self = shared_from_this()](error_code ec, std::size_t) {
      self->on_written(ec);
    });
  }

  void on_written(error_code ec) {
    res_.reset();
    reply_ = Reply{};
    if (ec) return close_now();
    if (close_after_) return lingering_close();
    if (body_state_ == BodyState::Unread) {
      return read_body(false, [self = shared_from_this()](BodyRead) {
        if (self->body_state_ != BodyState::Done) return self->close_now();
        self->next_request();
      });
    }
    next_request();
  }

  void next_request() {
    req_ = Request{};       // the previous body and its copy go now, not with the next request
    if (buf_.size() > 0) {  // pipelined: the next head is (partly) here already
      stream_.expires_after(core_.limits.head_deadline);
      return read_head();
    }
    // Keep-alive: the idle limit until the next request's first byte, then its head deadline.
    stream_.expires_after(core_.limits.idle_limit);
    stream_.async_read_some(buf_.prepare(kChunk),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              if (ec) return self->close_now();
                              self->buf_.commit(n);
                              self->stream_.expires_after(self->core_.limits.head_deadline);
                              self->read_head();
                            });
  }

  // A request we cannot parse: its status, an empty body, and the connection closes.
  void refuse(int status) {
    keep_alive_ = false;
    head_method_ = false;
    body_state_ = BodyState::Broken;
    req_ = Request{};
    Reply r;
    r.status = status;
    r.content_type.clear();
    write_reply(std::move(r));
  }

  // Closing a socket with unread input makes the kernel send a reset, which may destroy our reply
  // before the client read it (a client still sending a refused body would see only the reset).
  // So the sending side is shut first and the client's bytes are read and dropped until it
  // closes, or the linger time passes.
  void lingering_close() {
    buf_.consume(buf_.size());
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close_now();
    if (chunk_.empty()) chunk_.resize(kChunk);
    stream_.expires_after(core_.limits.linger);
    discard();
  }

  void discard() {
    stream_.async_read_some(net::buffer(chunk_),
                            [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->close_now();
                              self->discard();
                            });
  }

  void close_now() { stream_.close(); }

  Core& core_;
  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  std::optional<bh::request_parser<bh::empty_body>> head_;
  std::optional<bh::request_parser<bh::buffer_body>> body_;
  std::vector<char> chunk_;  // body reads and drains; allocated on first use
  BodyState body_state_ = BodyState::None;
  std::optional<std::uint64_t> content_length_;
  bool chunked_ = false;
  bool expect_continue_ = false;
  bool keep_alive_ = false;
  bool close_after_ = false;
  bool head_method_ = false;
  unsigned version_ = 11;
  Request req_;
  Reply reply_;
  std::optional<bh::response<bh::span_body<const char>>> res_;
};

void Core::accept() {
  acceptor.async_accept(io, [this](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      std::make_shared<Session>(*this, std::move(socket))->start();
      return accept();
    }
    // Out of descriptors or memory: give the open connections a moment to end rather than spin.
    if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
        ec == net::error::no_memory) {
      accept_pause.expires_after(std::chrono::milliseconds(50));
      accept_pause.async_wait([this](error_code e) {
        if (!e) accept();
      });
      return;
    }
    accept();  // a connection reset before we took it, and the like
  });
}

}  // namespace

struct LocalServer::Impl {
  Impl(app::AppState& app, std::atomic<std::uint16_t>& port, Router router, ServerLimits limits)
      : core(app, port, std::move(router), limits) {}
  Core core;
};

LocalServer::LocalServer(app::AppState& app, std::atomic<std::uint16_t>& port, Router router,
                         ServerLimits limits)
    : impl_(std::make_unique<Impl>(app, port, std::move(router), limits)) {}

LocalServer::~LocalServer() = default;

Result<std::uint16_t> LocalServer::bind(std::uint16_t preferred) {
  Core& c = impl_->core;
  auto listen_on = [&c](std::uint16_t port) {
    error_code ec;
    c.acceptor.close(ec);
    c.acceptor.open(tcp::v4(), ec);
    if (ec) return false;
    set_cloexec(c.acceptor.native_handle());
    // SO_REUSEADDR lets a restart rebind while old connections linger in TIME_WAIT. SO_REUSEPORT
    // is never set: it would let a second process listen on the same port.
    c.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (ec) return false;
    c.acceptor.bind(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    if (ec) return false;
    c.acceptor.listen(net::socket_base::max_listen_connections, ec);
    return !ec;
  };
  if (!((preferred != 0 && listen_on(preferred)) || listen_on(0)))
    return fail("Gagal membuka port lokal");
  error_code ec;
  auto local = c.acceptor.local_endpoint(ec);
  if (ec) return fail("local_addr gagal");
  c.port.store(local.port());
  return local.port();
}

bool LocalServer::serve() {
  Core& c = impl_->core;
  if (!c.acceptor.is_open()) return false;
  c.workers.emplace(c.limits.workers);
  c.accept();
  c.running.store(true);
  for (;;) {
    try {
      c.io.run();
      break;
    } catch (...) {
      // A step that threw (out of memory) loses its connection; the others go on.
    }
  }
  c.running.store(false);
  c.stopping.store(true);
  c.workers->join();
  return true;
}

void LocalServer::stop() {
  impl_->core.io.stop();
}

bool LocalServer::running() const {
  return impl_->core.running.load();
}

}  // namespace sembrani::http
