#include "renaksi/eviden.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "cdp/origin.h"
#include "cdp/runner.h"
#include "db/accounts.h"
#include "renaksi/calls.h"
#include "skp/read_model.h"
#include "skp/replies.h"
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
  if (!link) return skp::refuse_input(link.error());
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
  if (!link) return skp::refuse_input(link.error());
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
  if (eviden_id.empty()) return skp::refuse_input(kEvidenIdRequired);
  auto link = evidence_link_for(item, kIndikatorLinkMax);
  if (!link) return skp::refuse_input(link.error());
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

http::Reply handle_eviden_get(app::AppState& app, const http::Request& req) {
  auto query = http::read_query(req);
  if (!query) return std::move(query).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  return skp::kinerja_reply(
      skp::fetch_skp_eviden(app.cdp, account->cdp_port, (*query)["skpId"], (*query)["periode"]));
}

http::Reply handle_eviden_post(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  std::string skp_id = skp::body_text(*body, "skpId");
  std::string periode = skp::body_text(*body, "periode");
  std::string renaksi_id = skp::body_text(*body, "renaksiId");
  json item = skp::body_object(*body, "item");
  if (!renaksi_id.empty())
    return skp::kinerja_reply(
        add_renaksi_eviden(app.cdp, account->cdp_port, skp_id, periode, renaksi_id, item));
  return skp::kinerja_reply(
      add_indikator_eviden(app.cdp, account->cdp_port, skp_id, periode, item));
}

http::Reply handle_eviden_put(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  return skp::kinerja_reply(update_eviden(
      app.cdp, account->cdp_port, skp::body_text(*body, "skpId"), skp::body_text(*body, "periode"),
      skp::body_text(*body, "id"), skp::body_object(*body, "item")));
}

http::Reply handle_eviden_delete(app::AppState& app, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  std::string id = skp::body_text(*body, "id");
  if (id.empty()) return skp::kinerja_reply(skp::refuse_input(kEvidenIdRequired));
  return skp::kinerja_reply(
      delete_eviden(app.cdp, skp::body_text(*body, "skpId"), skp::body_text(*body, "periode"), id,
                    text_of(*body, "bagian").value_or(kDefaultBagian), account->cdp_port));
}

}  // namespace sembrani::renaksi
