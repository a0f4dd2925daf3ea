#include "updater/routes.h"

#include "app/app_state.h"
#include "updater/remote_config.h"

namespace sembrani::updater {

api::Reply handle_update_status(app::AppState& app, const api::Request&) {
  return api::json_reply(build_update_status(app));
}

api::Reply handle_update_check(app::AppState& app, const api::Request&) {
  return api::json_reply(check_remote_config(app));
}

api::Reply handle_update_apply(app::AppState& app, const api::Request&) {
  json status = check_remote_config(app);
  if (json_truthy(member(status, "updateAvailable"))) return api::json_error(400, kPortableUpdate);
  return api::json_ok({{"alreadyLatest", true}, {"version", app::kVersion}});
}

}  // namespace sembrani::updater
