// The second yardstick of the transport benchmark: a bare Boost.Beast server answering one route
// with the same JSON as the program's health route, in the shape of the program's server without
// what the program adds (no guard, router, worker pool, deadlines or limits): one io_context run
// by the given number of threads, asynchronous keep-alive sessions (each has one operation
// pending at a time, so it needs no strand), no-delay.
//
//   bench_beast_server [port] [threads]   (prints "PORT <n>" once it listens)
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::string& health)
      : socket_(std::move(socket)), health_(health) {}

  void read() {
    req_ = {};
    http::async_read(socket_, buf_, req_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return;
      self->answer();
    });
  }

 private:
  void answer() {
    res_ = {};
    res_.version(req_.version());
    res_.keep_alive(req_.keep_alive());
    if (req_.target() == "/api/health") {
      res_.result(http::status::ok);
      res_.set(http::field::content_type, "application/json");
      res_.body() = health_;
    } else {
      res_.result(http::status::not_found);
    }
    res_.prepare_payload();
    http::async_write(socket_, res_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec || !self->res_.keep_alive()) return;
      self->read();
    });
  }

  tcp::socket socket_;
  const std::string& health_;
  boost::beast::flat_buffer buf_;
  http::request<http::string_body> req_;
  http::response<http::string_body> res_;
};

void accept(tcp::acceptor& acceptor, const std::string& health) {
  acceptor.async_accept([&acceptor, &health](error_code ec, tcp::socket socket) {
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(socket), health)->read();
    }
    accept(acceptor, health);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 0;
  net::io_context io{argc > 2 ? std::atoi(argv[2]) : 1};
  tcp::acceptor acceptor(io);
  error_code ec;
  acceptor.open(tcp::v4(), ec);
  acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  acceptor.bind({net::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
  if (ec) return 1;
  acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return 1;
  port = acceptor.local_endpoint().port();
  const std::string health =
      "{\"ok\":true,\"port\":" + std::to_string(port) + ",\"version\":\"8.1.0\"}";
  std::printf("PORT %d\n", port);
  std::fflush(stdout);
  accept(acceptor, health);
  int threads = argc > 2 ? std::atoi(argv[2]) : 1;
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&] { io.run(); });
  io.run();
  return 0;
}
