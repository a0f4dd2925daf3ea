// Routes of the storage module.
#pragma once

#include "api/reply.h"
#include "api/request.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::db {

// GET /api/db/info: {"ok": true, "db": db_info}
api::Reply handle_db_info(app::AppState& app, const api::Request& req);

}  // namespace sembrani::db
