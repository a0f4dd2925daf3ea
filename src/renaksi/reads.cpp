#include "renaksi/reads.h"

#include "db/accounts.h"
#include "route/kit.h"
#include "skp/read_model.h"

namespace sembrani::renaksi {

http::Reply handle_rencana_aksi_get(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_query(ctx.storage, req);
  if (!in) return std::move(in).error();
  http::QueryMap& query = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(
      skp::fetch_rencana_aksi(ctx.cdp, account.cdp_port, query["skpId"], query["periode"]));
}

}  // namespace sembrani::renaksi
