#include "cdp/evaluate.h"

#include <fmt/format.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <optional>
#include <string>
#include <vector>

#include "util/text.h"
#include "util/url.h"

namespace sembrani::cdp {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Steady = std::chrono::steady_clock;

// Answers of DevTools carry whole script results (an SKP with all its parts, a PDF as Base64);
// Beast's default of 16 MB would cut the larger ones off.
constexpr std::uint64_t kMaxMessageBytes = 256ull * 1024 * 1024;

// The url belongs to the origin only when the origin ends there: a bare prefix would also accept
// a look-alike host such as <origin>.evil.example or <origin>@evil.example.
bool on_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

struct Target {
  std::string ws_url;
};

// The first page target on the service's origin that can be debugged; otherwise the message that
// tells the user where they are.
Result<Target> choose_target(const CdpContext& ctx, const json& list) {
  const std::string origin = base_origin(ctx.remote);
  const std::string& builtin = ctx.settings.ekinerja_origin;
  bool sign_in_open = false;
  for (const json& target : list) {
    if (text_of(target, "type") != "page") continue;
    std::string url = text_of(target, "url").value_or("");
    auto ws_url = text_of(target, "webSocketDebuggerUrl");
    if ((on_origin(url, origin) || on_origin(url, builtin)) && ws_url) return Target{*ws_url};
    if (url.find(ctx.settings.sso_host) != std::string::npos ||
        url.find(ctx.settings.portal_host) != std::string::npos)
      sign_in_open = true;
  }
  return fail(sign_in_open ? kStillOnSignIn : kNoEkinerjaPage);
}

struct Endpoint {
  std::vector<tcp::endpoint> addresses;
  std::string host_header;  // host:port, no user information
  std::string target;       // path and query
};

// Only the account's own browser may be reached: a list entry that names another host or port
// would otherwise send the page's token-reading scripts wherever the list points.
std::optional<Endpoint> local_endpoint(std::string_view url, std::int64_t port) {
  auto parsed = parse_url(url);
  if (!parsed || parsed->scheme != "ws") return std::nullopt;
  if (parsed->explicit_port.value_or(80) != port) return std::nullopt;
  std::string host = ascii_lower(parsed->host);
  Endpoint out;
  auto v4 = tcp::endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  auto v6 = tcp::endpoint(net::ip::address_v6::loopback(), static_cast<unsigned short>(port));
  if (host == "127.0.0.1") {
    out.addresses = {v4};
  } else if (host == "[::1]") {
    out.addresses = {v6};
  } else if (host == "localhost") {
    out.addresses = {v4, v6};  // loopback by definition, whatever a hosts file says
  } else {
    return std::nullopt;
  }
  out.host_header = host + ":" + std::to_string(port);
  std::string_view rest = url.substr(url.find("://") + 3);
  size_t start = rest.find_first_of("/?#");
  std::string_view tail = start == std::string_view::npos ? "" : rest.substr(start);
  tail = tail.substr(0, tail.find('#'));
  out.target = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  return out;
}

// Runs the context until `done` is set or the time point passes; false when it passed.
bool run_until(net::io_context& ioc, const bool& done, Steady::time_point until) {
  while (!done) {
    auto now = Steady::now();
    if (now >= until) return false;
    if (ioc.stopped()) ioc.restart();
    ioc.run_for(until - now);
  }
  return true;
}

// One WebSocket exchange driven on its own io_context. Operations run one at a time; their
// completion state lives in the object, not on a caller's stack, because an operation abandoned
// at a time limit completes later, during the teardown.
class Exchange {
 public:
  explicit Exchange(const DevtoolsLimits& limits) : limits_(limits), ws_(ioc_) {
    ws_.read_message_max(kMaxMessageBytes);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Every path ends here: pending operations are cancelled and their handlers run before the
  // objects they refer to go away.
  ~Exchange() {
    boost::system::error_code ec;
    ws_.next_layer().close(ec);
    ioc_.restart();
    ioc_.run_for(std::chrono::seconds(1));
  }

  bool connect(const Endpoint& endpoint) {
    auto until = Steady::now() + limits_.handshake_timeout;
    start();
    net::async_connect(
        ws_.next_layer(), endpoint.addresses,
        [this](const boost::system::error_code& ec, const tcp::endpoint&) { finish(ec); });
    if (!run_until(ioc_, done_, until) || result_) return false;
    start();
    ws_.async_handshake(endpoint.host_header, endpoint.target,
                        [this](const boost::system::error_code& ec) { finish(ec); });
    return run_until(ioc_, done_, until) && !result_;
  }

  bool send(const std::string& text) {
    start();
    ws_.text(true);
    ws_.async_write(net::buffer(text),
                    [this](const boost::system::error_code& ec, std::size_t) { finish(ec); });
    return run_until(ioc_, done_, Steady::now() + limits_.handshake_timeout) && !result_;
  }

  // Waits for the answer with id 1, dropping everything else. The deadline and the slices are
  // read on the one clock that run_until waits on, so a shortened deadline is checked after
  // whole slices, never earlier or later than the limits say.
  Result<json> await_answer() {
    const Steady::time_point deadline = Steady::now() + limits_.answer_deadline;
    bool pending = false;
    for (;;) {
      if (!(Steady::now() < deadline)) return fail(kAnswerDeadline);
      if (!pending) {
        buffer_.clear();
        start();
        pending = true;
        ws_.async_read(buffer_,
                       [this](const boost::system::error_code& ec, std::size_t) { finish(ec); });
      }
      // A slice without a message leaves the same read pending for the next slice.
      if (!run_until(ioc_, done_, Steady::now() + limits_.read_slice)) continue;
      pending = false;
      // The end of the stream, with or without a close frame, is the tab going away (a closing
      // tab's browser ends the connection without one); anything else is a broken connection.
      if (result_ == websocket::error::closed || result_ == net::error::eof)
        return fail(kTabClosed);
      if (result_) return fail(kConnectionBroken);
      if (!ws_.got_text()) continue;
      auto message = parse_json_detailed(beast::buffers_to_string(buffer_.data()));
      // A message nested too deep may well be the answer: waiting on for another would only
      // end at the deadline.
      if (!message && message.error().too_deep) return fail(kPageReadFailed);
      if (!message || !message->is_object()) continue;
      const json* id = member(*message, "id");
      if (id && id->is_number_integer() && *id == 1) return std::move(*message);
    }
  }

  // The outcome does not matter: the answer is already in hand.
  void close() {
    start();
    ws_.async_close(websocket::close_code::none,
                    [this](const boost::system::error_code& ec) { finish(ec); });
    run_until(ioc_, done_, Steady::now() + limits_.handshake_timeout);
  }

 private:
  void start() {
    done_ = false;
    result_ = {};
  }
  void finish(const boost::system::error_code& ec) {
    result_ = ec;
    done_ = true;
  }

  const DevtoolsLimits& limits_;
  net::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  bool done_ = false;
  boost::system::error_code result_;
};

// The page answered, so the expression ran, at least in part: a DevTools error (the page went away
// during the await) or an exception may come after a fetch had already left.
KinerjaResult<json> read_answer(const json& answer) {
  auto ran_but = [](std::string message) {
    return kinerja_fail(FailureKind::MaybeSent, std::move(message));
  };
  if (const json* error = member(answer, "error"))
    return ran_but(fmt::format(fmt::runtime(kDevtoolsErrorTemplate), dump_compact(*error)));
  static const json::json_pointer kDetails("/result/exceptionDetails");
  static const json::json_pointer kDescription("/exception/description");
  static const json::json_pointer kValue("/result/result/value");
  if (answer.contains(kDetails)) {
    const json& details = answer.at(kDetails);
    const json* found = nullptr;
    if (details.is_object() && details.contains(kDescription))
      found = &details.at(kDescription);
    else
      found = member(details, "text");
    if (found && found->is_string()) return ran_but(found->get<std::string>());
    return ran_but(kPageReadFailed);
  }
  return answer.contains(kValue) ? answer.at(kValue) : json(nullptr);
}

}  // namespace

KinerjaResult<json> cdp_evaluate(CdpContext& ctx, std::int64_t port, std::string_view expression) {
  auto not_reached = [](std::string message) {
    return kinerja_fail(FailureKind::NotReached, std::move(message));
  };
  // From the first byte of the evaluate message on, the page may be running the expression.
  auto maybe_sent = [](std::string message) {
    return kinerja_fail(FailureKind::MaybeSent, std::move(message));
  };
  const DevtoolsLimits& limits = ctx.devtools;
  HttpRequest list_request;
  list_request.url = "http://127.0.0.1:" + std::to_string(port) + "/json/list";
  list_request.timeout = limits.list_timeout;
  auto listed = ctx.client.send(list_request);
  if (!listed) return not_reached(kBrowserNotOpen);
  auto list = parse_json_detailed(listed->body);
  if (!list) return not_reached("error decoding response body: " + list.error().message);
  if (!list->is_array())
    return not_reached(std::string("error decoding response body: expected a JSON array, found ") +
                       list->type_name());

  auto target = choose_target(ctx, *list);
  if (!target) return not_reached(target.error());
  auto endpoint = local_endpoint(target->ws_url, port);
  if (!endpoint) return not_reached(kConnectFailed);

  Exchange exchange(limits);
  if (!exchange.connect(*endpoint)) return not_reached(kConnectFailed);
  json request = {
      {"id", 1},
      {"method", "Runtime.evaluate"},
      {"params",
       {{"awaitPromise", true}, {"expression", std::string(expression)}, {"returnByValue", true}}}};
  if (!exchange.send(dump_compact(request))) return maybe_sent(kSendFailed);
  auto answer = exchange.await_answer();
  if (!answer) return maybe_sent(answer.error());
  exchange.close();
  return read_answer(*answer);
}

}  // namespace sembrani::cdp
