#include "updater/routes.h"

#include "updater/remote_config.h"
#include "util/settings.h"

namespace sembrani::updater {

namespace {

json run_check(const UpdaterContext& ctx) {
  return check_remote_config(ctx.updater, ctx.targets, ctx.clock);
}

}  // namespace

http::Reply handle_update_status(const UpdaterContext& ctx, const http::Request&) {
  return http::json_reply(build_update_status(ctx.updater, ctx.targets.remote.builtin_origin));
}

http::Reply handle_update_check(const UpdaterContext& ctx, const http::Request&) {
  return http::json_reply(run_check(ctx));
}

http::Reply handle_update_apply(const UpdaterContext& ctx, const http::Request&) {
  json status = run_check(ctx);
  if (json_truthy(member(status, "updateAvailable"))) return http::json_error(400, kPortableUpdate);
  return http::json_ok({{"alreadyLatest", true}, {"version", kVersion}});
}

}  // namespace sembrani::updater
