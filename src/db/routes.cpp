#include "db/routes.h"

#include "db/daily_copy.h"

namespace sembrani::db {

http::Reply handle_db_info(const Storage& storage, const http::Request&) {
  auto info = db_info(storage);
  if (!info) return http::json_error(500, info.error());
  return http::json_ok({{"db", *info}});
}

}  // namespace sembrani::db
