// The local HTTP server: bound to 127.0.0.1 only (the preferred port, else a free one, never a
// port shared with another process). A few network threads each run an io_context of their own,
// and each connection lives on one of them; serve() makes the calling thread the first. Heads,
// bodies left unread and replies are read and written without blocking, each under a deadline,
// so a slow or stalled client costs a socket and a small buffer, never a thread. A complete head
// that the guard and the router let through goes to its handler: one that never waits (its route
// says so) runs on the network thread, one that may wait (e-Kinerja, the browser, Gemini, a
// pause) on a worker of its own (see worker_pool.h), which posts the reply back. A body is read
// only when the handler asks for it; requests on one connection are answered in their order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "http/router.h"
#include "util/result.h"

namespace sembrani::http {

// The bounds of one connection. The defaults are the program's; tests shorten them.
struct ServerLimits {
  std::size_t head_bytes = 64 * 1024;  // request line and header fields together
  // From the first byte of a head to its blank line (the whole head, however it trickles in).
  std::chrono::milliseconds head_deadline{10'000};
  // Reading one body, for the handler or to drain what it left.
  std::chrono::milliseconds body_deadline{10'000};
  std::chrono::milliseconds write_deadline{30'000};  // writing one reply
  std::chrono::milliseconds idle_limit{30'000};      // keep-alive: waiting for the next request
  // After a reply that closes the connection, what the client still sends is read and dropped
  // this long, so that our reply is not lost to a reset (see lingering_close in server.cpp).
  std::chrono::milliseconds linger{2'000};
  // Threads that serve the sockets, each with an io_context of its own (0: half the processors,
  // 2 to 8).
  std::size_t network_threads = 0;
  // At most this many handlers that may wait run at once, each on a thread of its own; more wait
  // in turn. Far above what the page asks at once, so waiting requests never starve the others.
  std::size_t workers = 256;
};

class LocalServer {
 public:
  // The bound port is stored in `port`, which the guard reads for every request; it outlives the
  // server.
  LocalServer(std::atomic<std::uint16_t>& port, Router router, ServerLimits limits = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Binds 127.0.0.1:preferred, else 127.0.0.1:0, and listens; stores the bound port in `port`.
  Result<std::uint16_t> bind(std::uint16_t preferred);
  // Serves on the calling thread until stop(); returns false when nothing was bound. Handlers
  // still running when it stops are waited for.
  bool serve();
  // Ends serve(), from any thread; a stop() before serve() makes serve() return at once.
  void stop();
  bool running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::http
