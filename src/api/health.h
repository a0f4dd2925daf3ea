#pragma once

#include "api/reply.h"
#include "api/request.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::api {

// GET /api/health: {"ok": true, "version": "8.1.0", "port": <bound port>}
Reply handle_health(app::AppState& app, const Request& req);

}  // namespace sembrani::api
