/*
 * Parses request targets, headers and cookies, builds answers, and serves them over loopback with
 * blocking sockets. An acceptor thread gives each accepted connection its own thread, which loops
 * over requests: read, record, dispatch, wait out the delay, write. One mutex guards the stop
 * flag, the recorded requests and the bookkeeping of connections and sockets. Shutdown depends on
 * order: the destructor sets the flag and shuts the open sockets down, wakes delayed answers and
 * the acceptor, joins the acceptor, and then joins the connection threads.
 */
#include "fakes/fake_http.h"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "util/text.h"

namespace sembrani::fakes {

namespace {

// Gives -1 for a character that is not a hex digit, which percent_decode takes as an invalid
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the "%", so a cut-off "%2" at the end of the text is
    // copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For "%2F" hi is 2 and lo is 15, giving 2 * 16 + 15 = 47, the code of "/".
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Together with the loop's own step this passes all three characters, so decoded output is
        // not decoded again: "%252F" becomes "%2F".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned so that those above 127 stay positive and give table indexes
  // from 0 to 15; 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Cuts at the slashes first and decodes afterwards, so an encoded slash stays inside its segment
// instead of splitting it.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return out;
  for (;;) {
    auto slash = path.find('/');
    // When no slash is left, substr takes the whole rest. After a trailing slash that rest is
    // empty, which yields the final empty segment.
    out.push_back(percent_decode(path.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Returns the first match in order of arrival; later headers of the same name are not looked at,
// whereas to_json joins them.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  std::string lower = ascii_lower(name);
  for (const auto& [k, v] : headers)
    if (ascii_lower(k) == lower) return v;
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::query_param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    // Names are compared after decoding. A parameter without "=" is found too and gives an empty
    // text, so "absent" and "present without a value" stay distinct. The first of several equal
    // names wins.
    if (percent_decode(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::cookie(std::string_view name) const {
  auto all = header("Cookie");
  if (!all) return std::nullopt;
  std::string_view rest = *all;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    // Trimming removes the blank that usually follows the ";" between cookies.
    std::string item = trim(rest.substr(0, semi));
    auto eq = item.find('=');
    // Splits at the first "=", so a value may itself contain "=": "a=b=c" gives "b=c" for a. An
    // item without "=" is skipped.
    if (eq != std::string::npos && std::string_view(item).substr(0, eq) == name)
      return item.substr(eq + 1);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

// The segments are already decoded, so /a%2Fb and /a/b give the same text here; use segments or
// target where the difference matters.
std::string RecordedRequest::path() const {
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += segments[i];
  }
  return out;
}

nlohmann::json RecordedRequest::to_json() const {
  nlohmann::json h = nlohmann::json::object();
  for (const auto& [k, v] : headers) {
    std::string key = ascii_lower(k);
    // A repeated header becomes one entry with its values joined by ", " in order of arrival,
    // because a JSON object holds one value per name.
    h[key] = h.contains(key) ? h[key].get<std::string>() + ", " + v : v;
  }
  return {{"method", method}, {"target", target}, {"segments", segments},
          {"query", query},   {"headers", h},     {"body", body}};
}

Answer Answer::json(int status, const nlohmann::json& body) {
  Answer a;
  a.status = status;
  // The replace handler writes the Unicode replacement character for bytes that are not valid
  // UTF-8. The default handler would throw, and recorded bodies or decoded segments can hold such
  // bytes.
  a.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return a;
}

Answer Answer::envelope(const nlohmann::json& data) {
  return json(200, {{"success", true}, {"data", data}, {"message", "OK"}});
}

Answer Answer::text(int status, std::string body, std::string content_type) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.content_type = std::move(content_type);
  return a;
}

Answer Answer::redirect(std::string location) {
  Answer a = text(302, "");
  // With an empty content type, serve sends no Content-Type header.
  a.content_type.clear();
  a.headers.emplace_back("Location", std::move(location));
  return a;
}

// Reads the body forms in the order envelope, json, body and uses the first one present. The forms
// replace the answer or its content type, so contentType, delayMs and headers have to be applied
// after them.
Result<Answer> Answer::from_json(const nlohmann::json& spec) {
  if (!spec.is_object()) return fail("an answer must be an object");
  Answer a;
  if (auto it = spec.find("status"); it != spec.end()) {
    if (!it->is_number_integer()) return fail("answer status must be an integer");
    a.status = it->get<int>();
  }
  if (auto it = spec.find("envelope"); it != spec.end()) {
    // envelope() builds a fresh answer with status 200, so the requested status is put back
    // afterwards: {"status": 503, "envelope": {}} answers 503 with the success wrapper as its
    // body.
    int status = a.status;
    a = envelope(*it);
    a.status = status;
  } else if (auto it = spec.find("json"); it != spec.end()) {
    a = json(a.status, *it);
  } else if (auto it = spec.find("body"); it != spec.end()) {
    if (!it->is_string()) return fail("answer body must be a text");
    a.body = it->get<std::string>();
    a.content_type = "text/plain";
  }
  if (auto it = spec.find("contentType"); it != spec.end()) {
    if (!it->is_string()) return fail("answer contentType must be a text");
    a.content_type = it->get<std::string>();
  }
  if (auto it = spec.find("delayMs"); it != spec.end()) {
    if (!it->is_number_integer()) return fail("answer delayMs must be an integer");
    a.delay = std::chrono::milliseconds(it->get<std::int64_t>());
  }
  if (auto it = spec.find("headers"); it != spec.end()) {
    if (!it->is_object()) return fail("answer headers must be an object");
    for (const auto& [k, v] : it->items()) {
      if (!v.is_string()) return fail("answer header values must be texts");
      a.headers.emplace_back(k, v.get<std::string>());
    }
  }
  return a;
}

// mu guards stop, requests, connections and open_sockets. host, dispatch and port are set before
// the acceptor thread starts and do not change afterwards, so they are read without the lock.
struct FakeHttpServer::Impl {
  Impl(std::string h, Dispatch d) : host(std::move(h)), dispatch(std::move(d)) {}

  void accept_loop();
  void serve(tcp::socket socket);
  Answer answer(const RecordedRequest& r);
  // Takes mu itself, so it must not be called with mu held: std::mutex is not recursive.
  bool stopping() {
    std::lock_guard lock(mu);
    return stop;
  }

  std::string host;
  Dispatch dispatch;
  std::uint16_t port = 0;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread acceptor_thread;

  mutable std::mutex mu;
  std::condition_variable stop_cv;
  bool stop = false;
  std::vector<RecordedRequest> requests;
  struct Connection {
    std::thread thread;
    // Set as the thread's last step, which lets accept_loop join finished threads without waiting
    // for a busy one.
    std::atomic<bool> done{false};
  };
  // A list, because each thread keeps a reference to its own element and list elements stay in
  // place while others are added or erased.
  std::list<Connection> connections;  // joined once done, the rest by the destructor
  std::set<int> open_sockets;         // shut down by the destructor to end blocked reads
};

void FakeHttpServer::Impl::accept_loop() {
  for (;;) {
    boost::system::error_code ec;
    tcp::socket socket(io);
    acceptor.accept(socket, ec);
    if (ec) {
      if (stopping()) return;
      // An accept error while the server is running is retried after a short pause, so that a
      // lasting error does not turn into a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    // Checked under the same lock the destructor sets it under: a socket registered here is
    // one the destructor shuts down.
    std::lock_guard lock(mu);
    if (stop) return;
    // Joins threads that have finished since the last accept, so a long run does not pile them up.
    // Joining under mu cannot deadlock: done is set after serve has returned and released the
    // lock.
    for (auto it = connections.begin(); it != connections.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = connections.erase(it);
    }
    // The handle must be read before the socket is moved into the thread below.
    open_sockets.insert(socket.native_handle());
    auto& c = connections.emplace_back();
    c.thread = std::thread([this, &c, s = std::move(socket)]() mutable {
      serve(std::move(s));
      c.done = true;
    });
  }
}

void FakeHttpServer::Impl::serve(tcp::socket socket) {
  int fd = socket.native_handle();
  // Lives as long as the connection, because a read can take in bytes of the next request, which
  // the next round then needs.
  beast::flat_buffer buffer;
  for (;;) {
    boost::system::error_code ec;
    // A Beast parser handles a single message, so each request gets a new one.
    http::request_parser<http::string_body> parser;
    // Beast's default limit would reject request bodies above 1 MB.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.header_limit(64 * 1024);
    // Reads no further than the headers, so that an Expect header can be answered before the body
    // is waited for.
    http::read_header(socket, buffer, parser, ec);
    if (ec) break;
    // Clients that wait for this before sending a body would otherwise stall for a second.
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> go_on{http::status::continue_, 11};
      http::write(socket, go_on, ec);
      if (ec) break;
    }
    http::read(socket, buffer, parser, ec);
    if (ec) break;
    const auto& req = parser.get();

    RecordedRequest r;
    r.method = std::string(req.method_string());
    r.target = std::string(req.target());
    std::string_view target = r.target;
    auto q = target.find('?');
    r.segments = split_path(target.substr(0, q));
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
    for (const auto& field : req)
      r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    r.body = req.body();
    {
      // Recorded before dispatch runs, so the request shows up in requests() while its answer is
      // still being made or delayed.
      std::lock_guard lock(mu);
      requests.push_back(r);
    }

    Answer a = answer(r);
    if (a.delay.count() > 0) {
      std::unique_lock lock(mu);
      // Waiting releases mu, so other connections carry on. The predicate covers spurious wake-ups
      // and a stop that was set before the wait began.
      stop_cv.wait_for(lock, a.delay, [this] { return stop; });
    }
    if (stopping()) break;

    http::response<http::string_body> res;
    res.version(req.version());
    res.result(static_cast<unsigned>(a.status));
    // Beast has no reason phrase for 419, so it is given here.
    if (a.status == 419) res.reason("Page Expired");
    // insert keeps repeated names, such as two Set-Cookie headers, while the set on the next line
    // replaces: a non-empty content_type wins over a Content-Type given in the headers.
    for (const auto& [k, v] : a.headers) res.insert(k, v);
    if (!a.content_type.empty()) res.set(http::field::content_type, a.content_type);
    res.body() = std::move(a.body);
    res.keep_alive(req.keep_alive());
    // Derives Content-Length from the body, so it has to come after the body is in place.
    res.prepare_payload();
    if (req.method() == http::verb::head) {
      // Same length, no body bytes.
      auto length = res.body().size();
      res.body().clear();
      res.content_length(length);
    }
    http::write(socket, res, ec);
    if (ec || !req.keep_alive()) break;
  }
  std::lock_guard lock(mu);
  // The handle leaves the set before the socket is closed, both under the lock. Once closed, its
  // number can be reused by the system, and the destructor would then shut down an unrelated
  // descriptor.
  open_sockets.erase(fd);
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// Turns an exception from the fake into a 500 carrying its text; one that escaped the connection
// thread would end the whole process.
Answer FakeHttpServer::Impl::answer(const RecordedRequest& r) {
  try {
    return dispatch(r);
  } catch (const std::exception& e) {
    return Answer::text(500, std::string("fake failed: ") + e.what());
  }
}

// Each step runs only if the ones before it succeeded, so the error thrown is that of the first
// failing step. The thread starts last, when the port is already known.
FakeHttpServer::FakeHttpServer(std::string host, std::uint16_t port, Dispatch dispatch)
    : impl_(std::make_unique<Impl>(std::move(host), std::move(dispatch))) {
  auto& a = impl_->acceptor;
  boost::system::error_code ec;
  tcp::endpoint at(asio::ip::address_v4::loopback(), port);
  a.open(at.protocol(), ec);
  // Lets a restarted executable take its old port while closed connections linger; unlike
  // SO_REUSEPORT it never lets a second listener share the port.
  if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("fake server: cannot listen on 127.0.0.1: " + ec.message());
  // Read back from the socket, since with port 0 the system picks the number during bind.
  impl_->port = a.local_endpoint().port();
  impl_->acceptor_thread = std::thread([this] { impl_->accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stop = true;
    for (int fd : impl_->open_sockets) ::shutdown(fd, SHUT_RDWR);
  }
  // Ends the delays being waited out in serve, which then leaves without sending its answer.
  impl_->stop_cv.notify_all();
  // Wakes the blocked accept: shutting the listening socket down makes accept fail.
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  impl_->acceptor_thread.join();
  // No thread is added any more: the acceptor has ended.
  for (auto& c : impl_->connections) c.thread.join();
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
}

std::uint16_t FakeHttpServer::port() const {
  return impl_->port;
}
const std::string& FakeHttpServer::host() const {
  return impl_->host;
}

std::string FakeHttpServer::origin() const {
  return "http://" + impl_->host + ":" + std::to_string(impl_->port);
}

// Returns a copy, so the caller can go through it while connection threads keep recording.
std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

void FakeHttpServer::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

}  // namespace sembrani::fakes
