#include "app/connect_routes.h"

#include <fmt/format.h>

#include <initializer_list>
#include <utility>

#include "cdp/pegawai.h"
#include "cdp/status.h"
#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "generator/classify.h"
#include "route/kit.h"
#include "util/text.h"

namespace sembrani::app {

namespace {

using Source = std::pair<const json*, const char*>;

// The first candidate that is a JSON text, not blank once trimmed; else "".
std::string first_text(std::initializer_list<Source> candidates) {
  for (const auto& [source, key] : candidates) {
    auto text = text_of(*source, key);
    if (!text) continue;
    std::string trimmed = trim(*text);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

struct Role {
  generator::ProfileClass cls;
  bool head_of_office = false;
};

Role classify(const std::string& jabatan, const std::string& unit, const json& k) {
  Role r;
  r.head_of_office = head_of_office_flag(k);
  r.cls = generator::classify_profile(jabatan, unit, "", "", r.head_of_office);
  return r;
}

void add_role(json& out, const Role& r) {
  out["is_kadis"] = r.cls.level == 0 || r.head_of_office;
  out["is_struktural"] = r.cls.level != generator::kLevelNone;
  out["is_rangkap"] = r.cls.rangkap;
  out["role_label"] = generator::role_label(r.cls);
}

bool is_true(const json& status, const char* key) {
  const json* v = member(status, key);
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

json unwrap_detail(const json& answer) {
  if (const json* data = member(answer, "data")) return *data;
  return answer;
}

bool head_of_office_flag(const json& k) {
  const json::json_pointer nested("/data/is_kadis");
  const json* at_pointer = k.is_object() && k.contains(nested) ? &k.at(nested) : nullptr;
  return json_truthy(&k) || json_truthy(member(k, "is_kadis")) || json_truthy(at_pointer) ||
         json_truthy(member(k, "data"));
}

json build_stored_profile(const ProfileSources& s, const std::string& synced_at) {
  const json* p = &s.p;
  const json* d = &s.d;
  json out = json::object();
  std::string jabatan = first_text({{d, "jabatan_nama"},
                                    {d, "nama_jabatan"},
                                    {d, "jabatan"},
                                    {p, "jabatan_nama"},
                                    {p, "pegawai_jabatan"}});
  std::string unit = first_text({{d, "unor_nama"}, {p, "unor_nama"}});
  out["jabatan"] = jabatan;
  out["jenis_jabatan"] = first_text({{d, "jenis_jabatan"}, {p, "jenis_jabatan"}});
  out["golongan"] = first_text({{d, "gol_akhir_nama"}, {d, "golongan"}, {d, "gol_ruang"}});
  out["unit_kerja"] = unit;
  out["unor_induk"] = first_text({{d, "unor_induk_nama"}, {d, "induk_unor_nama"}});
  out["instansi"] =
      first_text({{d, "instansi_induk_nama"}, {d, "instansi_kerja_nama"}, {d, "instansi_nama"}});
  std::string both = to_lower(jabatan + " " + unit);
  bool guru = false;
  for (const char* word : {"guru", "pendidik", "pengajar", "kepala sekolah"})
    guru = guru || both.find(word) != std::string::npos;
  out["is_guru"] = guru;
  add_role(out, classify(jabatan, unit, s.k));
  out["synced_at"] = synced_at;
  return out;
}

json build_full_profile(const ProfileSources& s) {
  const json* p = &s.p;
  const json* d = &s.d;
  json out = json::object();
  std::string jabatan =
      first_text({{d, "jabatan_nama"}, {d, "nama_jabatan"}, {d, "jabatan"}, {p, "jabatan_nama"}});
  std::string unit = first_text({{d, "unor_nama"}, {p, "unor_nama"}});
  out["nama"] = first_text({{d, "nama"}, {p, "nama"}});
  out["nip"] = first_text({{d, "nip"}, {d, "nip_baru"}, {p, "nip"}});
  out["gelar_depan"] = first_text({{d, "gelar_depan"}});
  out["gelar_belakang"] = first_text({{d, "gelar_belakang"}});
  out["jabatan"] = jabatan;
  out["jenis_jabatan"] = first_text({{d, "jenis_jabatan"}, {p, "jenis_jabatan"}});
  out["golongan"] =
      first_text({{d, "gol_akhir_nama"}, {d, "golongan"}, {d, "gol_ruang"}, {d, "golongan_akhir"}});
  out["pangkat"] = first_text({{d, "pangkat_akhir"}, {d, "pangkat"}, {d, "pangkat_nama"}});
  out["unit_kerja"] = unit;
  out["unor_induk"] = first_text({{d, "unor_induk_nama"}, {d, "induk_unor_nama"}});
  out["instansi"] =
      first_text({{d, "instansi_induk_nama"}, {d, "instansi_kerja_nama"}, {d, "instansi_nama"}});
  out["status_pegawai"] =
      first_text({{d, "kedudukan_pns_nama"}, {d, "status_pegawai"}, {d, "jenis_pegawai"}});
  out["tmt_jabatan"] = first_text({{d, "tmt_jabatan"}});
  out["atasan_nama"] =
      first_text({{d, "atasan_nama"}, {d, "pegawai_atasan_nama"}, {d, "nama_atasan"}});
  out["atasan_jabatan"] =
      first_text({{d, "atasan_jabatan"}, {d, "pegawai_atasan_jabatan"}, {d, "jabatan_atasan"}});
  add_role(out, classify(jabatan, unit, s.k));
  return out;
}

http::Reply handle_connect(const cdp::AccountsContext& ctx, const http::Request& req) {
  auto body = http::read_optional_json_body(req);
  if (!body) return std::move(body).error();
  const json input = body->value_or(json::object());
  const json* quiet_v = member(input, "quiet");
  bool quiet = quiet_v && quiet_v->is_boolean() && quiet_v->get<bool>();

  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  // The manual-token box: a usable token goes into the account's cache (memory only), so the
  // status below connects through it whenever the page cannot be reached.
  if (text_of(input, "mode").value_or("") == "token") {
    auto cached =
        cdp::cache_manual_token(ctx.cdp.tokens, account->cdp_port,
                                trim(text_of(input, "token").value_or("")), ctx.cdp.clock);
    if (!cached) return http::local_failure_reply(cached.error());
  }
  json status = cdp::cdp_status(ctx.cdp, account->cdp_port);
  if (!is_true(status, "connected")) {
    if (quiet)
      return http::json_ok(
          {{"connected", false}, {"reason", "WAITING_SSO"}, {"status", std::move(status)}});
    return http::json_error(400, text_of(status, "lastError").value_or(kSignInFirst));
  }

  const std::int64_t port = account->cdp_port;
  json profil = nullptr;
  std::optional<std::string> warning;
  if (auto short_profile = cdp::fetch_profil_singkat(ctx.cdp, port)) {
    profil = *short_profile;
    auto nip = text_of(profil, "nip");
    if (profil.is_object() && nip && !nip->empty()) {
      ProfileSources s;
      s.p = profil;
      if (auto d = cdp::fetch_pegawai_detil(ctx.cdp, port)) s.d = unwrap_detail(*d);
      if (auto k = cdp::fetch_is_kadis(ctx.cdp, port)) s.k = *k;
      json stored = build_stored_profile(s, rfc3339(ctx.clock.wall()));
      auto updated = db::update_account_identity(ctx.storage, account->id, *nip,
                                                 text_of(profil, "nama"), stored, ctx.clock);
      // Still connected, but the page should say that the identity was not kept.
      if (!updated) warning = fmt::format(fmt::runtime(kIdentityNotSaved), updated.error());
    }
  }
  auto fresh = db::get_account(ctx.storage, account->id);
  const db::Account& shown = fresh ? *fresh : *account;
  json reply = {{"connected", true},
                {"status", std::move(status)},
                {"profil", std::move(profil)},
                {"account", db::account_to_json(shown)}};
  if (warning) reply["warning"] = *warning;
  return http::json_ok(std::move(reply));
}

http::Reply handle_pegawai_detil(const cdp::AccountsContext& ctx, const http::Request&) {
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  const std::int64_t port = account->cdp_port;
  ProfileSources s;
  if (auto p = cdp::fetch_profil_singkat(ctx.cdp, port)) s.p = *p;
  if (auto d = cdp::fetch_pegawai_detil(ctx.cdp, port)) s.d = unwrap_detail(*d);
  if (auto k = cdp::fetch_is_kadis(ctx.cdp, port)) s.k = *k;
  return http::json_ok({{"pegawai", build_full_profile(s)}});
}

}  // namespace sembrani::app
