#include "db/routes.h"

#include "app/app_state.h"
#include "db/daily_copy.h"

namespace sembrani::db {

api::Reply handle_db_info(app::AppState& app, const api::Request&) {
  return api::json_ok({{"db", db_info(app.storage)}});
}

}  // namespace sembrani::db
