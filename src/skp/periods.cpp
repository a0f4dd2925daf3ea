/*
 * Merges three e-Kinerja reads into one view of an SKP's periods, and passes two changes, adding a
 * period and clearing duplicates, on to the service. handle_periode_opsi makes the reads one after
 * the other and turns each failure into an empty optional; build_periode_opsi then works on that
 * data alone, without calls of its own. It first collects the ids and names of the existing
 * periods, then the platform's list, and marks each offered option against both, so the options
 * must come last.
 */
#include "skp/periods.h"

#include <fmt/format.h>

#include <set>
#include <string>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "route/kit.h"
#include "skp/calls.h"
#include "skp/pmm_sync.h"
#include "skp/read_model.h"
#include "skp/skp_target.h"
#include "util/text.h"

namespace sembrani::skp {

using cdp::encode_path_component;

namespace {

// Names are compared as the service shows them to people: letter case and surrounding blanks
// do not make two periods different.
std::string name_key(std::string_view name) {
  return trim(to_upper(name));
}

// Strict: the member has to be the JSON boolean true; a number 1 or the text "true" does not
// count.
bool is_true(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

bool bool_or_false(const json& obj, std::string_view key) {
  return bool_of(obj, key).value_or(false);
}

// Drops the reason of a failure and keeps just the fact that there is no data, which is what
// build_periode_opsi takes.
template <class T>
std::optional<json> data_of(cdp::KinerjaResult<T> result) {
  if (!result) return std::nullopt;
  return std::move(*result);
}

}  // namespace

cdp::KinerjaResult<json> fetch_opsi_periode(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id) {
  return cdp::run_kinerja_request(
      ctx, "GET", fmt::format("/api/skp/{}/opsi_periode", encode_path_component(skp_id)), port);
}

json build_periode_opsi(const std::optional<json>& opsi, const std::optional<json>& periods,
                        const std::optional<json>& pmm) {
  std::set<std::string> ids, names;
  std::int64_t existing = 0;
  if (periods && periods->is_array()) {
    // The count is the array's size, so an element that is not an object, skipped below, is still
    // counted.
    existing = static_cast<std::int64_t>(periods->size());
    for (const json& p : *periods) {
      if (!p.is_object()) continue;
      // A `periode` of another type hides the `id`: the key is what the record says it is.
      const json* key = member(p, "periode");
      if (!key) key = member(p, "id");
      if (key && key->is_string()) ids.insert(extract_periode_id(key->get<std::string>()));
      if (auto nama = text_of(p, "nama")) names.insert(name_key(*nama));
    }
  }

  json platform_list = json::array();
  json health = nullptr;
  if (pmm) {
    bool tipe = false, angka = false, duplicate = false;
    json tipe_periodik = nullptr;
    if (pmm->is_object()) {
      if (const json* list = list_of(*pmm, "list_periode")) platform_list = *list;
      tipe = bool_or_false(*pmm, "check_tipe_periodik");
      angka = bool_or_false(*pmm, "check_angka_periodik");
      if (const json* t = member(*pmm, "tipe_periodik")) tipe_periodik = *t;
      for (const json& p : platform_list)
        duplicate = duplicate || (p.is_object() && is_true(p, "angka_periodik_duplicate"));
    }
    // A platform answer that is not an object still gives this object, with its flags false. Ready
    // needs both checks and no duplicate: with both checks true and one listed period marked
    // duplicate, hasDuplicate is true and readyForSync false.
    health = {{"checkTipePeriodik", tipe},
              {"checkAngkaPeriodik", angka},
              {"tipePeriodik", tipe_periodik},
              {"hasDuplicate", duplicate},
              {"readyForSync", tipe && angka && !duplicate}};
  }

  json options = opsi && opsi->is_array() ? *opsi : json::array();
  for (json& option : options) {
    if (!option.is_object()) continue;
    auto id = text_of(option, "id");
    // Either match is enough. An option whose id is unknown but whose name is " Januari " matches
    // an existing "januari", since name_key makes both "JANUARI".
    bool exists = ids.contains(id.value_or("")) ||
                  names.contains(name_key(text_of(option, "nama").value_or("")));
    bool duplicate = false;
    // Duplicates are matched by id alone, not by name, so an option without an id keeps duplicate
    // false.
    if (id)
      for (const json& p : platform_list)
        duplicate = duplicate || (text_of(p, "id") == id && is_true(p, "angka_periodik_duplicate"));
    // These two assignments replace members of the same name that the service may have sent.
    option["exists"] = exists;
    option["duplicate"] = duplicate;
  }
  return {{"opsi", std::move(options)}, {"existingCount", existing}, {"health", std::move(health)}};
}

http::Reply handle_periode_opsi(const SkpContext& ctx, const http::Request& req) {
  auto target = skp_target_of_query(ctx.storage, req);
  if (!target) return std::move(target).error();
  const std::int64_t port = target->account.cdp_port;
  auto opsi = data_of(fetch_opsi_periode(ctx.cdp, port, target->skp_id));
  auto periods = data_of(fetch_navigasi_periode(ctx.cdp, port, target->skp_id));
  auto pmm = data_of(fetch_pmm_periode(ctx.cdp, port, target->skp_id));
  return http::json_ok(build_periode_opsi(opsi, periods, pmm));
}

// Both ids are trimmed before the check, so blanks alone are answered 400, and that happens before
// the account is looked up or e-Kinerja is called.
http::Reply handle_periode_tambah(const SkpContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  std::string skp_id = trim(route::body_text(*body, "skpId"));
  std::string periode_id = trim(route::body_text(*body, "periodeId"));
  // An empty period id would name no period at all.
  if (skp_id.empty() || periode_id.empty()) return http::json_error_text(400, kPickSkpAndPeriod);
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  return route::kinerja_reply(
      add_periode(ctx.cdp, account->cdp_port, skp_id, extract_periode_id(periode_id)));
}

http::Reply handle_periode_clear_duplikat(const SkpContext& ctx, const http::Request& req) {
  auto target = skp_target_of_body(ctx.storage, req);
  if (!target) return std::move(target).error();
  return route::kinerja_reply(
      clear_periode_duplikat(ctx.cdp, target->account.cdp_port, target->skp_id));
}

}  // namespace sembrani::skp
