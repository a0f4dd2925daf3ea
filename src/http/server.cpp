#include "http/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "http/guard.h"
#include "http/request.h"
#include "http/worker_pool.h"
#include "util/text.h"

namespace sembrani::http {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bh = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr std::size_t kChunk = 64 * 1024;
using Clock = std::chrono::steady_clock;

std::string_view sv(beast::string_view s) {
  return {s.data(), s.size()};
}

void set_cloexec(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// One io_context per network thread, each told that one thread runs it.
std::vector<std::unique_ptr<net::io_context>> contexts(std::size_t n) {
  std::vector<std::unique_ptr<net::io_context>> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::make_unique<net::io_context>(1));
  return out;
}

// What the server's sockets share. Each network thread runs an io_context of its own, and every
// connection lives on one of them, so a connection's steps run one after another on one thread
// without a strand. The acceptor lives on the first; the router is read by every handler.
struct Core {
  Core(std::atomic<std::uint16_t>& p, Router r, ServerLimits l)
      : port(p), router(std::move(r)), limits(l), workers(l.workers) {}

  std::atomic<std::uint16_t>& port;
  const Router router;
  const ServerLimits limits;
  const std::size_t network_threads =
      limits.network_threads
          ? limits.network_threads
          : std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 8);
  std::vector<std::unique_ptr<net::io_context>> io = contexts(network_threads);
  tcp::acceptor acceptor{*io.front()};
  net::steady_timer accept_pause{*io.front()};
  std::size_t next_io = 0;  // the acceptor's: where the next connection goes
  WorkerPool workers;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};

  void accept();
};

// One connection. Its steps run one after another on its network thread: read a head, let the
// guard and the router decide, run the handler, write the reply, drain what the handler left of
// the body, then the next head. So pipelined requests are answered in their order and no two
// steps ever touch the socket at once. Waiting for bytes is always an asynchronous operation,
// which holds no thread. A handler that never waits runs right there; one that may runs on a
// worker while the connection does nothing else (its timer only keeps its own state), and only a
// body the handler asks for is read, on the handler's thread, with its deadline.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Core& core, tcp::socket socket)
      : core_(core),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buf_(core.limits.head_bytes + kChunk) {}

  void start() {
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->begin(); });
  }

 private:
  void begin() {
    error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    set_deadline(core_.limits.head_deadline);
    read_head();
  }

  enum class BodyState {
    None,    // the request has no body
    Unread,  // nothing of it read yet
    Done,    // read to its end: the connection can carry the next request
    Broken,  // read in part, refused unread or failed: the connection must close
  };

  void read_head() {
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(core_.limits.head_bytes));
    // The body limit is the readers' own (see read_body_here); the head alone never refuses one.
    // (Not boost::none: this Beast compares a length with an empty optional as greater.)
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    body_.reset();
    head_scanned_ = 0;
    parse_head();
  }

  // The head is fed to the parser here, once it is all in, rather than through Beast's
  // read_header: the parser's own limit counts the request line apart from the fields, and the
  // fields only from its last call on, so a head could grow to several times its limit, and it
  // builds every field as it goes. Here the head is kept as bytes until its blank line (at most
  // the limit, as no read asks for more) and parsed in one go.
  void parse_head() {
    auto data = buf_.data();
    std::string_view held(static_cast<const char*>(data.data()), data.size());
    std::size_t limit = core_.limits.head_bytes;
    std::size_t from = head_scanned_ >= 3 ? head_scanned_ - 3 : 0;
    bool ended = held.substr(0, limit).find("\r\n\r\n", from) != std::string_view::npos;
    head_scanned_ = held.size();
    if (ended) {
      error_code ec;
      std::size_t used = head_->put(data, ec);
      buf_.consume(used);
      if (!ec && !head_->is_header_done()) ec = bh::error::bad_line_ending;
      return on_head(ec);
    }
    if (held.size() >= limit) {
      // Over the limit inside the request line: the target is too long; else the fields are.
      bool line_ended = held.substr(0, limit).find('\n') != std::string_view::npos;
      return refuse(line_ended ? 431 : 414);
    }
    std::size_t want = std::min(limit - held.size(), kChunk);
    socket_.async_read_some(buf_.prepare(want),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              self->buf_.commit(n);
                              if (ec) return self->close_now();  // gone, or the deadline passed
                              self->parse_head();
                            });
  }

  void on_head(error_code ec) {
    if (ec) {
      if (ec == bh::error::header_limit) return refuse(431);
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
    read_target(sv(h.target()), req_);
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
    // Called only while the handler runs, on its thread: the socket has no other operation then.
    req_.read_body = [this] { return read_body_here(); };
    if (match.waits == Waits::Never && body_at_hand())
      return write_reply(Router::call(*match.handler, req_));
    // A handler that may wait runs on a worker and posts its reply back; meanwhile this thread
    // serves its other connections, and the client is not waited for.
    no_deadline();
    bool taken = core_.workers.submit([self = shared_from_this(), handler = match.handler] {
      Reply reply = Router::call(*handler, self->req_);
      net::post(self->socket_.get_executor(), [self, reply = std::move(reply)]() mutable {
        self->write_reply(std::move(reply));
      });
    });
    if (!taken) write_reply(json_error_text(503, kInternalError));
  }

  // True when a handler can have its whole body without waiting for the client: there is none,
  // its declared length is over the limit (refused unread), or all of it has arrived with the
  // head. A client that waits for "100 Continue" has sent none of it.
  bool body_at_hand() const {
    if (body_state_ != BodyState::Unread) return true;
    if (!content_length_) return false;  // chunked: its end is not known before it is read
    if (*content_length_ > kBodyLimit) return true;
    return !expect_continue_ && buf_.size() >= *content_length_;
  }

  // The handler's body, read on the handler's own thread: the socket has no operation pending
  // while a handler runs, so the bytes are taken from it directly, under the body deadline (a
  // handler on the network thread only runs when the body is all here already). A declared
  // length over the limit is refused without reading a byte of it.
  BodyRead read_body_here() {
    BodyRead out;
    if (body_state_ != BodyState::Unread) return out;
    if (content_length_ && *content_length_ > kBodyLimit) {
      body_state_ = BodyState::Broken;
      out.too_long = true;
      return out;
    }
    body_state_ = BodyState::Broken;  // until the last byte arrived
    auto deadline = std::chrono::steady_clock::now() + core_.limits.body_deadline;
    auto failed = [&out] {
      out = BodyRead{};
      out.error = "error reading a body from connection";
      return std::move(out);
    };
    if (expect_continue_) {
      // The client holds the body back until it hears that we want it.
      expect_continue_ = false;
      if (!send_here("HTTP/1.1 100 Continue\r\n\r\n", deadline)) return failed();
    }
    if (content_length_) out.bytes.reserve(static_cast<std::size_t>(*content_length_));
    begin_body();
    std::size_t seen = 0;
    while (!body_->is_done()) {
      error_code ec = bh::error::need_more;
      if (buf_.size() > 0) {
        auto& b = body_->get().body();
        b.data = chunk_.data();
        b.size = chunk_.size();
        buf_.consume(body_->put(buf_.data(), ec));
        std::size_t got = chunk_.size() - b.size;
        seen += got;
        if (seen > kBodyLimit) {  // only a chunked body, whose length was not declared
          out = BodyRead{};
          out.too_long = true;
          return out;
        }
        out.bytes.append(chunk_.data(), got);
        if (ec == bh::error::need_buffer) continue;
      }
      if (ec == bh::error::need_more) {
        if (!receive_here(deadline)) return failed();
      } else if (ec) {
        return failed();
      }
    }
    body_state_ = BodyState::Done;
    return out;
  }

  // Turns the head's parser into the body's; the head's fields move along.
  void begin_body() {
    body_.emplace(std::move(*head_));
    body_->body_limit(std::numeric_limits<std::uint64_t>::max());
    head_.reset();
    if (chunk_.empty()) chunk_.resize(kChunk);
  }

  // Waits for the socket on this thread, in slices, so a stop is noticed.
  bool wait_here(short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || core_.stopping.load()) return false;
      pollfd p{socket_.native_handle(), events, 0};
      int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  bool receive_here(std::chrono::steady_clock::time_point deadline) {
    std::size_t room = std::min(kChunk, buf_.max_size() - buf_.size());
    if (room == 0) return false;
    auto space = buf_.prepare(room);
    for (;;) {
      ssize_t n = ::recv(socket_.native_handle(), space.data(), space.size(), MSG_DONTWAIT);
      if (n > 0) {
        buf_.commit(static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!wait_here(POLLIN, deadline)) return false;
    }
  }

  bool send_here(std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
      ssize_t n =
          ::send(socket_.native_handle(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      if (!wait_here(POLLOUT, deadline)) return false;
    }
    return true;
  }

  // What the handler left of a body, read and dropped after the reply, asynchronously: a slow
  // client holds no thread here. Ends in next_request(), or closes when the body is not read to
  // its end within the body deadline and the limit.
  void drain() {
    begin_body();
    body_state_ = BodyState::Broken;  // until the last byte arrived
    drained_ = 0;
    set_deadline(core_.limits.body_deadline);
    drain_step();
  }

  void drain_step() {
    if (body_->is_done()) {
      body_state_ = BodyState::Done;
      return next_request();
    }
    auto& b = body_->get().body();
    b.data = chunk_.data();
    b.size = chunk_.size();
    bh::async_read_some(socket_, buf_, *body_,
                        [self = shared_from_this()](error_code ec, std::size_t) {
                          if (ec == bh::error::need_buffer) ec = {};
                          self->drained_ += self->chunk_.size() - self->body_->get().body().size;
                          if (ec || self->drained_ > kBodyLimit) return self->close_now();
                          self->drain_step();
                        });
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
    set_deadline(core_.limits.write_deadline);
    bh::async_write(socket_, *res_, [self = shared_from_this()](error_code ec, std::size_t) {
      self->on_written(ec);
    });
  }

  void on_written(error_code ec) {
    res_.reset();
    reply_ = Reply{};
    if (ec) return close_now();
    if (close_after_) return lingering_close();
    if (body_state_ == BodyState::Unread) return drain();
    next_request();
  }

  void next_request() {
    req_ = Request{};       // the previous body and its copy go now, not with the next request
    if (buf_.size() > 0) {  // pipelined: the next head is (partly) here already
      set_deadline(core_.limits.head_deadline);
      return read_head();
    }
    // Keep-alive: the idle limit until the next request's first byte, then its head deadline.
    set_deadline(core_.limits.idle_limit);
    socket_.async_read_some(buf_.prepare(kChunk),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              if (ec) return self->close_now();
                              self->buf_.commit(n);
                              self->set_deadline(self->core_.limits.head_deadline);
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
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close_now();
    if (chunk_.empty()) chunk_.resize(kChunk);
    set_deadline(core_.limits.linger);
    discard();
  }

  void discard() {
    socket_.async_read_some(net::buffer(chunk_),
                            [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->close_now();
                              self->discard();
                            });
  }

  void close_now() {
    closed_ = true;
    ++timer_generation_;
    error_code ec;
    socket_.close(ec);
    timer_.cancel();
  }

  // Deadlines: one timer per connection, moved only when a deadline comes earlier than the time
  // it is set for. Most steps push the deadline later, which costs nothing here: the timer
  // fires, sees the deadline still ahead and waits again. It is never set further ahead than a
  // head deadline, so a head that follows an idle wait is held to its own.
  void set_deadline(std::chrono::milliseconds limit) {
    deadline_ = Clock::now() + limit;
    if (!timer_set_ || deadline_ < timer_at_) arm(deadline_);
  }

  void no_deadline() { deadline_ = Clock::time_point::max(); }

  void arm(Clock::time_point at) {
    if (closed_) return;
    timer_at_ = std::min(at, Clock::now() + core_.limits.head_deadline);
    timer_set_ = true;
    timer_.expires_at(timer_at_);  // cancels a wait already set
    // A wait that was replaced, or that fired just before, finds a newer generation and leaves.
    timer_.async_wait([self = shared_from_this(), generation = ++timer_generation_](error_code) {
      if (generation != self->timer_generation_) return;
      self->timer_set_ = false;
      if (self->closed_) return;
      if (Clock::now() >= self->deadline_) return self->close_now();
      self->arm(self->deadline_);
    });
  }

  Core& core_;
  tcp::socket socket_;
  net::steady_timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point timer_at_;
  bool timer_set_ = false;
  std::uint64_t timer_generation_ = 0;
  bool closed_ = false;
  beast::flat_buffer buf_;
  std::optional<bh::request_parser<bh::empty_body>> head_;
  std::optional<bh::request_parser<bh::buffer_body>> body_;
  std::vector<char> chunk_;       // body reads and drains; allocated on first use
  std::size_t head_scanned_ = 0;  // bytes of the buffer searched for the head's end
  std::size_t drained_ = 0;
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
  // Round robin: each network thread gets every n-th connection.
  net::io_context& home = *io[next_io];
  next_io = (next_io + 1) % io.size();
  acceptor.async_accept(home, [this](error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      set_cloexec(socket.native_handle());  // before any process could be started with it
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
  Impl(std::atomic<std::uint16_t>& port, Router router, ServerLimits limits)
      : core(port, std::move(router), limits) {}
  Core core;
};

LocalServer::LocalServer(std::atomic<std::uint16_t>& port, Router router, ServerLimits limits)
    : impl_(std::make_unique<Impl>(port, std::move(router), limits)) {}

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
  // Each io_context runs until stop(), also while it has no connection.
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keep;
  for (auto& io : c.io) keep.push_back(net::make_work_guard(*io));
  auto run = [](net::io_context& io) {
    while (!io.stopped()) {
      try {
        io.run();
      } catch (...) {
        // A step that threw (out of memory) loses its connection; the others go on.
      }
    }
  };
  c.accept();
  c.running.store(true);
  std::vector<std::thread> others;
  try {
    for (std::size_t i = 1; i < c.io.size(); ++i)
      others.emplace_back([&run, &io = *c.io[i]] { run(io); });
  } catch (...) {
    // Out of threads or memory at the start: the threads already running end before the error
    // goes to the caller, which says the server stopped (a running std::thread destroyed would
    // end the program without a word), and no connection waits on an io_context nobody runs.
    c.running.store(false);
    for (auto& io : c.io) io->stop();
    for (auto& t : others) t.join();
    throw;
  }
  run(*c.io.front());  // the calling thread is the first network thread
  for (auto& t : others) t.join();
  // Handlers still running are waited for; their replies go nowhere.
  c.workers.stop();
  c.running.store(false);
  return true;
}

void LocalServer::stop() {
  Core& c = impl_->core;
  c.stopping.store(true);
  for (auto& io : c.io) io->stop();
}

bool LocalServer::running() const {
  return impl_->core.running.load();
}

}  // namespace sembrani::http
