// The local HTTP server: bound to 127.0.0.1 only (the preferred port, else a free one, never a
// port shared with another process), a worker pool of its own, the access guard before any body
// is read, then the router. Handlers run on the pool's threads; jobs never do.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "api/router.h"
#include "util/result.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::api {

class LocalServer {
 public:
  LocalServer(app::AppState& app, Router router);
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Binds 127.0.0.1:preferred, else 127.0.0.1:0; stores the bound port in the AppState.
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
  Router router_;
  std::unique_ptr<httplib::Server> server_;
};

// The program's route table, in registration order.
std::vector<Route> route_table();

// The server thread's body: bind, start the background tasks, report the port, serve. Ends the
// process with a fixed message when the server cannot listen.
void server_thread_main(app::AppState& app, std::function<void(std::uint16_t)> send_port);

}  // namespace sembrani::api
