#include "renaksi/writes.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "db/accounts.h"
#include "renaksi/calls.h"
#include "route/kit.h"
#include "util/text.h"

namespace sembrani::renaksi {

using cdp::encode_path_component;

namespace {

constexpr const char* kDefaultBagian = "individu";

// A text as it is, any other JSON value as its compact JSON text (5 gives "5", true "true").
std::string text_or_json_text(const json& v) {
  return v.is_string() ? v.get<std::string>() : dump_compact(v);
}

// Absent or null: null; otherwise the text or JSON text.
json optional_text_value(const json& item, std::string_view key) {
  const json* v = member(item, key);
  if (!v || v->is_null()) return nullptr;
  return text_or_json_text(*v);
}

std::string collection_path(std::string_view skp_id, std::string_view periode) {
  return fmt::format("/api/skp/{}/penilaian/{}/rencana_aksi", encode_path_component(skp_id),
                     encode_path_component(periode));
}

}  // namespace

json renaksi_payload(const json& item, const std::optional<std::string>& edit_id) {
  // The target travels twice: `target` always as a text, `target_renaksi` as a text or null.
  std::string target = "1";
  if (const json* t = member(item, "target"))
    target = text_or_json_text(*t);
  else if (const json* tr = member(item, "target_renaksi"))
    target = text_or_json_text(*tr);
  auto satuan = text_of(item, "satuan_renaksi");
  const json* rhk = member(item, "skp_rhk_id");
  const json* ind = member(item, "skp_indikator_id");
  return {{"mode", edit_id ? "edit" : "add"},
          {"id", json_from_optional_text(edit_id)},
          {"bagian", text_of(item, "bagian").value_or(kDefaultBagian)},
          {"skp_rhk_id", rhk ? *rhk : json(nullptr)},
          {"deskripsi", trim(text_of(item, "deskripsi").value_or(""))},
          {"target", target},
          {"is_trajectory", optional_text_value(item, "is_trajectory")},
          {"target_renaksi", optional_text_value(item, "target_renaksi")},
          {"satuan_renaksi", satuan ? json(take_chars(*satuan, kSatuanRenaksiMax)) : json(nullptr)},
          {"skp_indikator_id", ind ? *ind : json(nullptr)}};
}

cdp::KinerjaResult<json> add_rencana_aksi(cdp::CdpContext& ctx, std::int64_t port,
                                          std::string_view skp_id, std::string_view periode,
                                          const json& item) {
  json body = renaksi_payload(item, std::nullopt);
  return cdp::run_kinerja_request(ctx, "POST", collection_path(skp_id, periode), port, &body);
}

cdp::KinerjaResult<json> update_rencana_aksi(cdp::CdpContext& ctx, std::int64_t port,
                                             std::string_view skp_id, std::string_view periode,
                                             std::string_view renaksi_id, const json& item) {
  if (renaksi_id.empty()) return cdp::refuse_input(kRenaksiIdRequired);
  json body = renaksi_payload(item, std::string(renaksi_id));
  std::string path = collection_path(skp_id, periode) + "/" + encode_path_component(renaksi_id);
  return cdp::run_kinerja_request(ctx, "PUT", path, port, &body);
}

http::Reply handle_rencana_aksi_post(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(
      add_rencana_aksi(ctx.cdp, account.cdp_port, route::body_text(body, "skpId"),
                       route::body_text(body, "periode"), route::body_object(body, "item")));
}

http::Reply handle_rencana_aksi_put(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(update_rencana_aksi(
      ctx.cdp, account.cdp_port, route::body_text(body, "skpId"), route::body_text(body, "periode"),
      route::body_text(body, "id"), route::body_object(body, "item")));
}

http::Reply handle_rencana_aksi_delete(const RenaksiContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  std::string id = route::body_text(body, "id");
  if (id.empty()) return route::kinerja_reply(cdp::refuse_input(kRenaksiIdRequired));
  return route::kinerja_reply(delete_rencana_aksi(ctx.cdp, route::body_text(body, "skpId"),
                                                  route::body_text(body, "periode"), id,
                                                  account.cdp_port));
}

}  // namespace sembrani::renaksi
