#include "skp/read_routes.h"

#include "app/app_state.h"
#include "db/accounts.h"
#include "skp/read_model.h"

namespace sembrani::skp {

using http::Reply;
using http::Request;

namespace {

Reply kinerja_error(const cdp::KinerjaFailure& f) {
  return http::json_error(cdp::failure_status(f), f.message);
}

}  // namespace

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
  auto query = http::read_query(req);
  if (!query) return std::move(query).error();
  auto it = query->find("skpId");
  if (it == query->end() || it->second.empty()) return http::json_error_text(400, kPickSkpFirst);
  const std::string& skp_id = it->second;

  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  auto profil = fetch_profil_singkat(app.cdp, account->cdp_port);
  auto summary = build_skp_summary(app.cdp, account->cdp_port, skp_id);
  if (!summary) return kinerja_error(summary.error());
  json reply = std::move(*summary);
  reply["ok"] = true;
  reply["profil"] = profil ? std::move(*profil) : json(nullptr);
  return http::json_reply(reply);
}

}  // namespace sembrani::skp
