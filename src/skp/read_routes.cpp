#include "skp/read_routes.h"

#include "app/app_state.h"
#include "db/accounts.h"
#include "skp/read_model.h"
#include "skp/replies.h"

namespace sembrani::skp {

using http::Reply;
using http::Request;

Reply handle_skp_list(app::AppState& app, const Request&) {
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  auto data = fetch_skp_list(app.cdp, account->cdp_port);
  if (!data) return kinerja_error(data.error());
  if (const json* profil = obj_of(*data, "profil")) {
    if (auto nip = text_of(*profil, "nip")) {
      // The reply does not depend on the local record: a failed update is not reported.
      (void)db::update_account_identity(app.storage, account->id, *nip, text_of(*profil, "nama"),
                                        std::nullopt, app.clock);
    }
  }
  return http::json_ok({{"data", std::move(*data)}});
}

Reply handle_summary(app::AppState& app, const Request& req) {
  auto target = skp_target_of_query(app, req);
  if (!target) return std::move(target).error();
  const std::int64_t port = target->account.cdp_port;
  auto profil = fetch_profil_singkat(app.cdp, port);
  auto summary = build_skp_summary(app.cdp, port, target->skp_id);
  if (!summary) return kinerja_error(summary.error());
  json reply = std::move(*summary);
  reply["ok"] = true;
  reply["profil"] = profil ? std::move(*profil) : json(nullptr);
  return http::json_reply(reply);
}

}  // namespace sembrani::skp
