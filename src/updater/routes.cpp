#include "updater/routes.h"

#include "app/app_state.h"
#include "updater/remote_config.h"

namespace sembrani::updater {

namespace {

json run_check(app::AppState& app) {
  return check_remote_config(app.updater, {app.remote, app.holidays, app.settings.ekinerja_domain},
                             app.clock);
}

}  // namespace

http::Reply handle_update_status(app::AppState& app, const http::Request&) {
  return http::json_reply(build_update_status(app.updater, app.remote.builtin_origin));
}

http::Reply handle_update_check(app::AppState& app, const http::Request&) {
  return http::json_reply(run_check(app));
}

http::Reply handle_update_apply(app::AppState& app, const http::Request&) {
  json status = run_check(app);
  if (json_truthy(member(status, "updateAvailable"))) return http::json_error(400, kPortableUpdate);
  return http::json_ok({{"alreadyLatest", true}, {"version", kVersion}});
}

}  // namespace sembrani::updater
