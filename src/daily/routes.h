// The daily tab's small routes: the holiday calendar the page shows and the account's activity
// templates.
#pragma once

#include "daily/context.h"
#include "http/reply.h"
#include "http/request.h"

namespace sembrani::daily {

// GET /api/holidays: {"ok": true, "defaults": the calendar (built-in plus override), "custom":
// the active account's stored custom holidays, [] when there is no account}. Never fails.
http::Reply handle_holidays(const DailyContext& ctx, const http::Request& req);

// GET /api/templates: {"ok": true, "templates": the active account's templates}; 500 without an
// account.
http::Reply handle_templates_list(const DailyContext& ctx, const http::Request& req);
// POST /api/templates {"templates": {key: [lines]}}: stores every key given (a member that is not
// an object stores nothing); 500 without an account or when the store fails (nothing written).
http::Reply handle_templates_post(const DailyContext& ctx, const http::Request& req);

}  // namespace sembrani::daily
