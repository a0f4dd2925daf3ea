// GET and POST /api/settings: the Gemini key state (masked) and model, and the active account's
// settings. On top because the key state belongs to the generators and the rows to storage.
#pragma once

#include "db/accounts.h"
#include "http/reply.h"
#include "http/request.h"
#include "platform/platform.h"
#include "util/json.h"

namespace sembrani::app {

struct AppState;

inline constexpr const char* kModelNotSupported = "Pilihan model AI tidak didukung.";

// The AI settings and the account's defaults with the account itself: the settings reply, and
// the part of the status reply the page's settings read, so the two cannot drift apart.
json settings_reply(const db::Storage& storage, const platform::Environment& env,
                    const db::Account& a);

http::Reply handle_settings_get(AppState& app, const http::Request& req);
http::Reply handle_settings_post(AppState& app, const http::Request& req);

}  // namespace sembrani::app
