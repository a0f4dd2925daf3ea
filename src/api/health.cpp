#include "api/health.h"

#include "app/app_state.h"

namespace sembrani::api {

Reply handle_health(app::AppState& app, const Request&) {
  return json_ok({{"version", app::kVersion}, {"port", app.port.load()}});
}

}  // namespace sembrani::api
