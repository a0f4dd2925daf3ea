// Routes of the storage module.
#pragma once

#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"

namespace sembrani::db {

// GET /api/db/info: {"ok": true, "db": db_info}; 500 with the database's message when it fails.
http::Reply handle_db_info(const Storage& storage, const http::Request& req);

}  // namespace sembrani::db
