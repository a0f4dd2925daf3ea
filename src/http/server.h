// The local HTTP server: bound to 127.0.0.1 only (the preferred port, else a free one, never a
// port shared with another process), a worker pool of its own, the access guard before any body
// is read, then the router. Handlers run on the pool's threads; jobs never do.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "http/router.h"
#include "util/result.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::http {

class LocalServer {
 public:
  // `app` is handed to every handler as it is; the bound port is stored in `port`, which the
  // guard reads for every request. Both outlive the server.
  LocalServer(app::AppState& app, std::atomic<std::uint16_t>& port, Router router);
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Binds 127.0.0.1:preferred, else 127.0.0.1:0; stores the bound port in `port`.
  Result<std::uint16_t> bind(std::uint16_t preferred);
  // Serves until stop(); blocks.
  bool serve();
  // Ends serve(). Only effective once serve() has started listening (see running()).
  void stop();
  bool running() const;

 private:
  // Guard, then router, then the handler behind its exception catch-all.
  Reply answer(Request& req);

  app::AppState& app_;
  std::atomic<std::uint16_t>& port_;
  Router router_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace sembrani::http
