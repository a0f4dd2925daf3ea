#include "renaksi/reads.h"

#include "app/app_state.h"
#include "db/accounts.h"
#include "skp/read_model.h"
#include "skp/replies.h"

namespace sembrani::renaksi {

http::Reply handle_rencana_aksi_get(app::AppState& app, const http::Request& req) {
  auto query = http::read_query(req);
  if (!query) return std::move(query).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  return skp::kinerja_reply(
      skp::fetch_rencana_aksi(app.cdp, account->cdp_port, (*query)["skpId"], (*query)["periode"]));
}

}  // namespace sembrani::renaksi
