#include "skp/read_routes.h"

#include "cdp/pegawai.h"
#include "db/accounts.h"
#include "route/kit.h"
#include "skp/read_model.h"
#include "skp/skp_target.h"

namespace sembrani::skp {

using http::Reply;
using http::Request;

Reply handle_skp_list(const SkpContext& ctx, const Request&) {
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  auto data = fetch_skp_list(ctx.cdp, account->cdp_port);
  if (!data) return route::kinerja_error(data.error());
  if (const json* profil = obj_of(*data, "profil")) {
    if (auto nip = text_of(*profil, "nip")) {
      // The reply does not depend on the local record: a failed update is not reported.
      (void)db::update_account_identity(ctx.storage, account->id, *nip, text_of(*profil, "nama"),
                                        std::nullopt, ctx.clock);
    }
  }
  return http::json_ok({{"data", std::move(*data)}});
}

Reply handle_summary(const SkpContext& ctx, const Request& req) {
  auto target = skp_target_of_query(ctx.storage, req);
  if (!target) return std::move(target).error();
  const std::int64_t port = target->account.cdp_port;
  auto profil = cdp::fetch_profil_singkat(ctx.cdp, port);
  auto summary = build_skp_summary(ctx.cdp, port, target->skp_id);
  if (!summary) return route::kinerja_error(summary.error());
  json reply = std::move(*summary);
  reply["ok"] = true;
  reply["profil"] = profil ? std::move(*profil) : json(nullptr);
  return http::json_reply(reply);
}

}  // namespace sembrani::skp
