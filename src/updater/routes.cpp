#include "updater/routes.h"

#include "app/app_state.h"
#include "updater/remote_config.h"

namespace sembrani::updater {

http::Reply handle_update_status(app::AppState& app, const http::Request&) {
  return http::json_reply(build_update_status(app));
}

http::Reply handle_update_check(app::AppState& app, const http::Request&) {
  return http::json_reply(check_remote_config(app));
}

http::Reply handle_update_apply(app::AppState& app, const http::Request&) {
  json status = check_remote_config(app);
  if (json_truthy(member(status, "updateAvailable"))) return http::json_error(400, kPortableUpdate);
  return http::json_ok({{"alreadyLatest", true}, {"version", kVersion}});
}

}  // namespace sembrani::updater
