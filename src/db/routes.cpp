#include "db/routes.h"

#include "app/app_state.h"
#include "db/daily_copy.h"

namespace sembrani::db {

http::Reply handle_db_info(app::AppState& app, const http::Request&) {
  return http::json_ok({{"db", db_info(app.storage)}});
}

}  // namespace sembrani::db
