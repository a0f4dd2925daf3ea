#include "renaksi/realisasi.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "cdp/origin.h"
#include "cdp/runner.h"
#include "db/accounts.h"
#include "renaksi/writes.h"
#include "skp/replies.h"
#include "util/text.h"

namespace sembrani::renaksi {

using cdp::encode_path_component;

namespace {
constexpr const char* kDefaultBagian = "individu";
}  // namespace

json realisasi_payload(const json& item, std::string_view skp_id, std::string_view indikator_id) {
  auto realisasi = text_of(item, "realisasi");
  auto sumber = text_of(item, "sumber_data");
  const json* penilaian = member(item, "skp_penilaian_id");
  return {{"realisasi", realisasi ? trim(*realisasi) : std::string("SESUAI")},
          {"sumber_data", sumber ? trim(*sumber) : std::string("INTERNAL")},
          {"bagian", text_of(item, "bagian").value_or(kDefaultBagian)},
          {"skp_id", std::string(skp_id)},
          {"skp_indikator_id", std::string(indikator_id)},
          {"skp_penilaian_id", penilaian ? *penilaian : json(nullptr)}};
}

cdp::KinerjaResult<json> put_realisasi(cdp::CdpContext& ctx, std::int64_t port,
                                       std::string_view skp_id, std::string_view periode,
                                       std::string_view indikator_id, const json& item) {
  if (indikator_id.empty()) return skp::refuse_input(kIndikatorIdRequired);
  json body = realisasi_payload(item, skp_id, indikator_id);
  std::string path =
      fmt::format("/api/skp/{}/penilaian/{}/realisasi/{}", encode_path_component(skp_id),
                  encode_path_component(periode), encode_path_component(indikator_id));
  return cdp::run_kinerja_request(ctx, "PUT", path, port, &body);
}

cdp::KinerjaResult<json> recalc_renaksi_realisasi(cdp::CdpContext& ctx, std::string_view bagian,
                                                  std::string_view renaksi_id, std::int64_t port) {
  std::string path = fmt::format("/api/daily_activity/renaksi/{}/{}/hitung_realisasi",
                                 encode_path_component(bagian), encode_path_component(renaksi_id));
  const json body = json::object();
  return cdp::run_kinerja_request(ctx, "POST", path, port, &body);
}

http::Reply handle_realisasi_put(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  return skp::kinerja_reply(put_realisasi(
      app.cdp, account->cdp_port, skp::body_text(*body, "skpId"), skp::body_text(*body, "periode"),
      skp::body_text(*body, "indikatorId"), skp::body_object(*body, "item")));
}

http::Reply handle_hitung_realisasi(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  std::string renaksi_id = skp::body_text(*body, "renaksiId");
  if (renaksi_id.empty()) return skp::kinerja_reply(skp::refuse_input(kRenaksiIdRequired));
  return skp::kinerja_reply(recalc_renaksi_realisasi(
      app.cdp, text_of(*body, "bagian").value_or(kDefaultBagian), renaksi_id, account->cdp_port));
}

}  // namespace sembrani::renaksi
