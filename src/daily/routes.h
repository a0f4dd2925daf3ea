// The daily tab's small routes: the holiday calendar the page shows, the account's activity
// templates, and the holiday override copy that both the calendar route and the planner read.
#pragma once

#include <map>
#include <string>

#include "http/reply.h"
#include "http/request.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::daily {

// A copy of the remote holiday override, taken under its reader lock and released before the
// copy is used; the one place the daily code reads the override.
std::map<std::string, std::string> holiday_override_copy(app::AppState& app);

// GET /api/holidays: {"ok": true, "defaults": the calendar (built-in plus override), "custom":
// the active account's stored custom holidays, [] when there is no account}. Never fails.
http::Reply handle_holidays(app::AppState& app, const http::Request& req);

// GET /api/templates: {"ok": true, "templates": the active account's templates}; 500 without an
// account.
http::Reply handle_templates_list(app::AppState& app, const http::Request& req);
// POST /api/templates {"templates": {key: [lines]}}: stores every key given (a member that is not
// an object stores nothing); 500 without an account or when the store fails (nothing written).
http::Reply handle_templates_post(app::AppState& app, const http::Request& req);

}  // namespace sembrani::daily
