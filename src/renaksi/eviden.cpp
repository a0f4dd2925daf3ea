#include "renaksi/eviden.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "db/accounts.h"
#include "renaksi/calls.h"
#include "route/kit.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::renaksi {

using cdp::encode_path_component;

namespace {

constexpr const char* kDefaultBagian = "individu";

std::string period_path(std::string_view skp_id, std::string_view periode) {
  return fmt::format("/api/skp/{}/penilaian/{}", encode_path_component(skp_id),
                     encode_path_component(periode));
}

std::string eviden_name(const json& item) {
  auto name = text_of(item, "eviden");
  return take_chars(name ? trim(*name) : std::string(kDefaultEvidenName), kEvidenNameMax);
}

std::string eviden_bagian(const json& item) {
  return text_of(item, "bagian").value_or(kDefaultBagian);
}

}  // namespace

Result<std::optional<std::string>> normalize_evidence_link(std::string_view text) {
  std::string link = trim(text);
  if (link.empty()) return std::optional<std::string>();
  if (!link.starts_with("https://") && !link.starts_with("http://")) return fail(kLinkScheme);
  return std::optional<std::string>(std::move(link));
}

Result<std::string> evidence_link_for(const json& item, std::size_t max_chars) {
  auto link = normalize_evidence_link(text_of(item, "bukti_eviden").value_or(""));
  if (!link) return fail(link.error());
  if (!*link) return fail(kLinkRequired);
  if (std::size_t n = char_count(**link); n > max_chars)
    return fail(fmt::format(kLinkTooLong, n, max_chars));
  return std::move(**link);
}

cdp::KinerjaResult<json> add_renaksi_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id, std::string_view periode,
                                            std::string_view renaksi_id, const json& item) {
  auto link = evidence_link_for(item, kRenaksiLinkMax);
  if (!link) return cdp::refuse_input(link.error());
  json body = {{"bagian", eviden_bagian(item)},
               {"eviden", eviden_name(item)},
               {"bukti_eviden", std::move(*link)}};
  std::string path = period_path(skp_id, periode) + "/rencana_aksi/" +
                     encode_path_component(renaksi_id) + "/eviden";
  return cdp::run_kinerja_request(ctx, "POST", path, port, &body);
}

cdp::KinerjaResult<json> add_indikator_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                              std::string_view skp_id, std::string_view periode,
                                              const json& item) {
  auto link = evidence_link_for(item, kIndikatorLinkMax);
  if (!link) return cdp::refuse_input(link.error());
  json body = {{"mode", "add"},
               {"bagian", eviden_bagian(item)},
               {"eviden", eviden_name(item)},
               {"bukti_eviden", std::move(*link)},
               {"skp_id", std::string(skp_id)},
               {"skp_indikator_id", copy_or_null(item, "skp_indikator_id")},
               {"skp_eviden_id", nullptr}};
  return cdp::run_kinerja_request(ctx, "POST", period_path(skp_id, periode) + "/eviden", port,
                                  &body);
}

cdp::KinerjaResult<json> update_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                       std::string_view skp_id, std::string_view periode,
                                       std::string_view eviden_id, const json& item) {
  if (eviden_id.empty()) return cdp::refuse_input(kEvidenIdRequired);
  auto link = evidence_link_for(item, kIndikatorLinkMax);
  if (!link) return cdp::refuse_input(link.error());
  json body = {{"mode", "edit"},
               {"bagian", eviden_bagian(item)},
               {"eviden", eviden_name(item)},
               {"bukti_eviden", std::move(*link)},
               {"skp_id", std::string(skp_id)},
               {"skp_indikator_id", copy_or_null(item, "skp_indikator_id")},
               {"skp_eviden_id", std::string(eviden_id)}};
  std::string path = period_path(skp_id, periode) + "/eviden/" + encode_path_component(eviden_id);
  return cdp::run_kinerja_request(ctx, "PUT", path, port, &body);
}

http::Reply handle_eviden_get(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_query(ctx.storage, req);
  if (!in) return std::move(in).error();
  http::QueryMap& query = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(
      skp::fetch_skp_eviden(ctx.cdp, account.cdp_port, query["skpId"], query["periode"]));
}

http::Reply handle_eviden_post(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  std::string skp_id = route::body_text(body, "skpId");
  std::string periode = route::body_text(body, "periode");
  std::string renaksi_id = route::body_text(body, "renaksiId");
  json item = route::body_object(body, "item");
  if (!renaksi_id.empty())
    return route::kinerja_reply(
        add_renaksi_eviden(ctx.cdp, account.cdp_port, skp_id, periode, renaksi_id, item));
  return route::kinerja_reply(
      add_indikator_eviden(ctx.cdp, account.cdp_port, skp_id, periode, item));
}

http::Reply handle_eviden_put(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(update_eviden(
      ctx.cdp, account.cdp_port, route::body_text(body, "skpId"), route::body_text(body, "periode"),
      route::body_text(body, "id"), route::body_object(body, "item")));
}

http::Reply handle_eviden_delete(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  std::string id = route::body_text(body, "id");
  if (id.empty()) return route::kinerja_reply(cdp::refuse_input(kEvidenIdRequired));
  return route::kinerja_reply(
      delete_eviden(ctx.cdp, route::body_text(body, "skpId"), route::body_text(body, "periode"), id,
                    text_of(body, "bagian").value_or(kDefaultBagian), account.cdp_port));
}

}  // namespace sembrani::renaksi
