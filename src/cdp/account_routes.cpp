#include "cdp/account_routes.h"

#include <future>
#include <vector>

#include "cdp/status.h"
#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "db/daily_copy.h"
#include "db/settings.h"
#include "db/vault.h"
#include "util/text.h"

namespace sembrani::cdp {

namespace {

json all_accounts_json(const db::Storage& storage) {
  json out = json::array();
  if (auto list = db::list_accounts(storage))
    for (const auto& a : *list) out.push_back(db::account_to_json(a));
  return out;
}

json status_entry(const AccountsContext& ctx, const db::Account& a, const std::string& active_id) {
  json entry = db::account_to_json(a);
  entry["active"] = a.id == active_id;
  json status = cdp_status(ctx.cdp, a.cdp_port);
  const json* connected_v = member(status, "connected");
  bool connected = connected_v && connected_v->is_boolean() && connected_v->get<bool>();
  std::string mode = text_of(status, "mode").value_or("cdp");
  std::optional<json> vault;
  if (a.bg_refresh_enabled) vault = db::token_vault_status(ctx.storage, a.id);

  json token_exp = nullptr;
  if (connected) {
    const json::json_pointer exp_ptr("/tokenInfo/expIso");
    if (status.contains(exp_ptr) && !status.at(exp_ptr).is_null())
      token_exp = status.at(exp_ptr);
    else if (vault)
      token_exp = vault->value("accessExpIso", json(nullptr));
  }
  json bg_exp = nullptr;
  if (status.contains("bgRefreshExpIso") && !status["bgRefreshExpIso"].is_null())
    bg_exp = status["bgRefreshExpIso"];
  else if (vault)
    bg_exp = vault->value("refreshExpIso", json(nullptr));
  json bg_error = ctx.renewal_errors.with([&](const auto& m) -> json {
    auto it = m.find(a.id);
    return it == m.end() ? json(nullptr) : json(it->second);
  });
  entry["connected"] = connected;
  entry["mode"] = mode;
  entry["tokenExpIso"] = token_exp;
  entry["bgRefreshExpIso"] = bg_exp;
  entry["bgRefreshError"] = bg_error;
  return entry;
}

}  // namespace

http::Reply handle_accounts_list(const AccountsContext& ctx, const http::Request&) {
  auto active = db::resolve_active_account(ctx.storage);
  if (!active) return http::local_failure_reply(active.error());
  auto list = db::list_accounts(ctx.storage).value_or(std::vector<db::Account>{});
  // Each probe may wait on its own browser; one slow tab must not add up with the others.
  std::vector<std::future<json>> probes;
  probes.reserve(list.size());
  for (const auto& a : list)
    probes.push_back(std::async(std::launch::async,
                                [&ctx, &a, id = active->id] { return status_entry(ctx, a, id); }));
  json entries = json::array();
  for (auto& p : probes) entries.push_back(p.get());
  return http::json_ok({{"activeAccountId", active->id},
                        {"accounts", std::move(entries)},
                        {"db", db::db_info_or_null(ctx.storage)}});
}

http::Reply handle_accounts_add(const AccountsContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  db::NewAccount input;
  input.label = trim(text_of(*body, "label").value_or(""));
  if (input.label.empty()) return http::json_error(400, kLabelRequired);
  if (auto nip = text_of(*body, "nip"); nip && !trim(*nip).empty()) input.nip = *nip;
  if (auto preset = text_of(*body, "defaultSlotPreset")) input.default_slot_preset = *preset;
  if (auto lokasi = text_of(*body, "defaultLokasi")) input.default_lokasi = *lokasi;
  auto created = db::create_account(ctx.storage, input, ctx.clock);
  if (!created) return http::json_error(400, created.error());
  return http::json_ok(
      {{"account", db::account_to_json(*created)}, {"accounts", all_accounts_json(ctx.storage)}});
}

http::Reply handle_accounts_put(const AccountsContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto active = db::resolve_active_account(ctx.storage);
  if (!active) return http::local_failure_reply(active.error());
  std::string id = text_of(*body, "id").value_or(active->id);
  auto updated = db::update_account_settings(ctx.storage, id, *body);
  if (!updated) return http::json_error(400, updated.error());
  return http::json_ok(
      {{"account", db::account_to_json(*updated)}, {"accounts", all_accounts_json(ctx.storage)}});
}

http::Reply handle_accounts_delete(const AccountsContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto id = text_of(*body, "id");
  if (!id) return http::json_error(400, kIdRequired);
  if (auto found = db::get_account(ctx.storage, *id))
    token_cache_remove(ctx.cdp.tokens, found->cdp_port);
  ctx.renewal_errors.with([&](auto& m) { m.erase(*id); });

  auto list = db::list_accounts(ctx.storage);
  if (!list) return http::json_error(400, list.error());
  if (list->size() < 2) return http::json_error(400, kKeepOneAccount);
  if (auto deleted = db::delete_account_row(ctx.storage, *id); !deleted)
    return http::json_error(400, deleted.error());

  auto rest = db::list_accounts(ctx.storage);
  if (!rest) return http::json_error(400, rest.error());
  if (rest->empty()) return http::json_error(400, kNoAccountLeft);
  auto active = db::set_active_account(ctx.storage, rest->front().id);
  if (!active) return http::json_error(400, active.error().message);
  json accounts = json::array();
  for (const auto& a : *rest) accounts.push_back(db::account_to_json(a));
  return http::json_ok({{"activeAccountId", active->id}, {"accounts", std::move(accounts)}});
}

http::Reply handle_accounts_switch(const AccountsContext& ctx, const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  auto id = text_of(*body, "accountId");
  if (!id) return http::json_error(400, kPickAccountFirst);
  auto account = db::set_active_account(ctx.storage, *id);
  if (!account) return http::json_error(400, account.error().message);
  return http::json_ok({{"account", db::account_to_json(*account)},
                        {"status", cdp_status(ctx.cdp, account->cdp_port)},
                        {"db", db::db_info_or_null(ctx.storage)}});
}

}  // namespace sembrani::cdp
