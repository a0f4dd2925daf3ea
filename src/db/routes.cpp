#include "db/routes.h"

#include "app/app_state.h"
#include "db/daily_copy.h"

namespace sembrani::db {

http::Reply handle_db_info(app::AppState& app, const http::Request&) {
  auto info = db_info(app.storage);
  if (!info) return http::json_error(500, info.error());
  return http::json_ok({{"db", *info}});
}

}  // namespace sembrani::db
