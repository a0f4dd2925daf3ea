// GET /api/status: the page's start-up call, the active account's connection state with
// everything the page frame needs (accounts, AI settings, account defaults, update status,
// database summary, current job). It sits on top because it gathers from every module.
#pragma once

#include "http/reply.h"
#include "http/request.h"

namespace sembrani::app {

struct AppState;

http::Reply handle_status(AppState& app, const http::Request& req);

}  // namespace sembrani::app
