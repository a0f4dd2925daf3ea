// GET and POST /api/settings: the Gemini key state (masked) and model, and the active account's
// settings. On top because the key state belongs to the generators and the rows to storage.
#pragma once

#include "http/reply.h"
#include "http/request.h"

namespace sembrani::app {

struct AppState;

inline constexpr const char* kModelNotSupported = "Pilihan model AI tidak didukung.";

http::Reply handle_settings_get(AppState& app, const http::Request& req);
http::Reply handle_settings_post(AppState& app, const http::Request& req);

}  // namespace sembrani::app
