#include "app/health.h"

#include "app/app_state.h"

namespace sembrani::app {

http::Reply handle_health(AppState& app, const http::Request&) {
  return http::json_ok({{"version", kVersion}, {"port", app.port.load()}});
}

}  // namespace sembrani::app
