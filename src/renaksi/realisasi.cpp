#include "renaksi/realisasi.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "db/accounts.h"
#include "renaksi/writes.h"
#include "route/kit.h"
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
  if (indikator_id.empty()) return cdp::refuse_input(kIndikatorIdRequired);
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

http::Reply handle_realisasi_put(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(put_realisasi(
      ctx.cdp, account.cdp_port, route::body_text(body, "skpId"), route::body_text(body, "periode"),
      route::body_text(body, "indikatorId"), route::body_object(body, "item")));
}

http::Reply handle_hitung_realisasi(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  std::string renaksi_id = route::body_text(body, "renaksiId");
  if (renaksi_id.empty()) return route::kinerja_reply(cdp::refuse_input(kRenaksiIdRequired));
  return route::kinerja_reply(recalc_renaksi_realisasi(
      ctx.cdp, text_of(body, "bagian").value_or(kDefaultBagian), renaksi_id, account.cdp_port));
}

}  // namespace sembrani::renaksi
