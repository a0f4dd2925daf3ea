// Routes of the storage module.
#pragma once

#include "http/reply.h"
#include "http/request.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::db {

// GET /api/db/info: {"ok": true, "db": db_info}; 500 with the database's message when it fails.
http::Reply handle_db_info(app::AppState& app, const http::Request& req);

}  // namespace sembrani::db
