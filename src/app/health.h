// GET /api/health: {"ok": true, "version": <program version>, "port": <bound port>}
#pragma once

#include "http/reply.h"
#include "http/request.h"

namespace sembrani::app {

struct AppState;

http::Reply handle_health(AppState& app, const http::Request& req);

}  // namespace sembrani::app
