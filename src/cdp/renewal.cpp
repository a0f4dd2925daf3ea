#include "cdp/renewal.h"

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <thread>

#include "cdp/evaluate.h"
#include "cdp/status.h"
#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "db/settings.h"
#include "db/vault.h"
#include "util/http_client.h"

namespace sembrani::cdp {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kSsoTimeout = 15s;
constexpr std::int64_t kDefaultAccessLifetime = 300;

constexpr const char* kCaptureScript = R"JS((() => {
  const kc = document.getElementById('app')?.__vue_app__?.config?.globalProperties?.$keycloak;
  if (!kc || !kc.authenticated) return null;
  return {
    accessToken: kc.token ?? null,
    refreshToken: kc.refreshToken ?? null,
    accessExp: kc.tokenParsed?.exp ?? null,
    refreshExp: kc.refreshTokenParsed?.exp ?? null,
    username: kc.tokenParsed?.preferred_username ?? null,
  };
})())JS";

void set_error(RenewalErrors& errors, const std::string& id, std::string message) {
  errors.with([&](auto& m) { m[id] = std::move(message); });
}

void clear_error(RenewalErrors& errors, const std::string& id) {
  errors.with([&](auto& m) { m.erase(id); });
}

void set_flag(const db::Storage& storage, const std::string& id, bool on) {
  (void)db::update_account_settings(storage, id, json{{"bgRefreshEnabled", on}});
}

// The stored sign-in is over: nothing of it stays in memory or on disk.
void end_stored_sign_in(const db::Storage& storage, CdpContext& ctx, RenewalErrors& errors,
                        const db::Account& a, const std::string& message) {
  token_cache_remove(ctx.tokens, a.cdp_port);
  (void)db::token_vault_delete(storage, a.id);
  set_flag(storage, a.id, false);
  set_error(errors, a.id, message);
}

std::optional<std::int64_t> positive_int(const json& obj, std::string_view key) {
  auto v = int_of(obj, key);
  if (v && *v > 0) return v;
  return std::nullopt;
}

void renew_account(const db::Storage& storage, CdpContext& ctx, RenewalErrors& errors,
                   const db::Account& a) {
  auto record = db::token_vault_load(storage, a.id);
  if (!record) {
    // A row that does not open (another key, damaged) is kept: the message tells the user to
    // switch renewal on again, which replaces it.
    set_error(errors, a.id, record.error());
    return;
  }
  if (!*record) {
    set_flag(storage, a.id, false);
    return;
  }
  const db::VaultRecord& stored = **record;

  // Only a signed-in page makes renewal unnecessary. A status that is connected through the
  // token cache (mode "token") is this loop's own earlier renewal: counting it would skip every
  // renewal until the cached token is within seconds of running out.
  json status = cdp_status(ctx, a.cdp_port);
  const json* connected = member(status, "connected");
  if (connected && connected->is_boolean() && connected->get<bool>() &&
      text_of(status, "mode") == "cdp") {
    clear_error(errors, a.id);
    return;
  }

  std::int64_t now = ctx.clock.unix_seconds();
  if (stored.access_exp && *stored.access_exp - now >= kRenewBeforeSeconds) {
    if (stored.access_token)
      token_cache_put(ctx.tokens, a.cdp_port, *stored.access_token, stored.access_exp,
                      stored.refresh_exp);
    return;
  }
  if (!stored.refresh_token) {
    end_stored_sign_in(storage, ctx, errors, a, kSessionOver);
    return;
  }

  HttpRequest req;
  req.method = "POST";
  req.url = ctx.settings.sso_origin + kSsoTokenPath;
  req.timeout = kSsoTimeout;
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                 {"Accept", "application/json"}};
  req.body = form_encode({{"grant_type", "refresh_token"},
                          {"refresh_token", *stored.refresh_token},
                          {"client_id", "si-kinerja"}});
  auto res = ctx.client.send(req);
  if (!res) {
    set_error(errors, a.id, kSsoUnreachable);
    return;
  }
  json answer = parse_json(res->body).value_or(json());
  if (text_of(answer, "error") == "invalid_grant" || res->status == 400 || res->status == 401) {
    end_stored_sign_in(storage, ctx, errors, a, kSessionOver);
    return;
  }
  if (res->status < 200 || res->status > 299) {
    set_error(errors, a.id, fmt::format(fmt::runtime(kRenewalStatusTemplate), res->status));
    return;
  }
  auto access = text_of(answer, "access_token");
  if (!access || access->empty()) {
    set_error(errors, a.id, kNoNewSession);
    return;
  }

  // The sign-on has spent the old refresh token: the rotated one is written before anything
  // else happens, so no later read can find the spent one.
  std::string refresh = text_of(answer, "refresh_token").value_or(*stored.refresh_token);
  std::int64_t access_exp = now + int_of(answer, "expires_in").value_or(kDefaultAccessLifetime);
  std::optional<std::int64_t> refresh_exp;
  if (auto life = positive_int(answer, "refresh_expires_in")) refresh_exp = now + *life;
  json tokens = {{"accessToken", *access},
                 {"refreshToken", refresh},
                 {"accessExp", access_exp},
                 {"refreshExp", refresh_exp ? json(*refresh_exp) : json(nullptr)}};
  auto kept = db::token_vault_store(storage, a.id, tokens, access_exp, refresh_exp, ctx.clock);
  token_cache_put(ctx.tokens, a.cdp_port, *access, access_exp, refresh_exp);
  // The user may have switched renewal off, or deleted the account, while the request was out:
  // nothing of the new session may outlive that.
  auto now_account = db::get_account(storage, a.id);
  bool gone = !now_account && now_account.error().kind == LocalKind::NotFound;
  if (gone || (now_account && !now_account->bg_refresh_enabled)) {
    token_cache_remove(ctx.tokens, a.cdp_port);
    (void)db::token_vault_delete(storage, a.id);
    return;
  }
  if (!kept) {
    // The old refresh token is spent; the access token in the cache keeps the account usable
    // until it runs out.
    set_error(errors, a.id, fmt::format(fmt::runtime(kRotatedNotStored), kept.error()));
    return;
  }
  clear_error(errors, a.id);
}

std::optional<std::int64_t> expiry_of(const json& obj, std::string_view key) {
  // Integers that fit a signed 64-bit value only.
  const json* v = member(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned() &&
      v->get<std::uint64_t>() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->get<std::uint64_t>());
  return std::nullopt;
}

}  // namespace

void token_refresh_tick(const db::Storage& storage, CdpContext& ctx, RenewalErrors& errors) {
  auto accounts = db::list_accounts(storage);
  if (!accounts) return;
  for (const auto& a : *accounts) {
    if (!a.bg_refresh_enabled) continue;
    try {
      renew_account(storage, ctx, errors, a);
    } catch (const std::exception& e) {
      set_error(errors, a.id, e.what());
    } catch (...) {
    }
  }
}

void token_refresh_loop(const db::Storage& storage, CdpContext& ctx, RenewalErrors& errors) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    try {
      token_refresh_tick(storage, ctx, errors);
    } catch (...) {
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    auto next = start + (std::chrono::floor<std::chrono::minutes>(elapsed) + 1min);
    std::this_thread::sleep_until(next);
  }
}

http::Reply handle_bg_refresh_enable(const AccountsContext& ctx, const http::Request&) {
  auto account = db::resolve_active_account(ctx.storage);
  if (!account) return http::local_failure_reply(account.error());
  auto page = cdp_evaluate(ctx.cdp, account->cdp_port, kCaptureScript);
  if (!page) return http::json_error(400, page.error().message);
  auto refresh = text_of(*page, "refreshToken");
  if (!page->is_object() || !refresh || refresh->empty())
    return http::json_error(400, kNoSessionInTab);
  auto access_exp = expiry_of(*page, "accessExp");
  auto refresh_exp = expiry_of(*page, "refreshExp");
  if (auto stored = db::token_vault_store(ctx.storage, account->id, *page, access_exp, refresh_exp,
                                          ctx.clock);
      !stored)
    return http::json_error(500, stored.error());
  if (auto access = text_of(*page, "accessToken"))
    token_cache_put(ctx.cdp.tokens, account->cdp_port, *access, access_exp, refresh_exp);
  clear_error(ctx.renewal_errors, account->id);
  auto updated =
      db::update_account_settings(ctx.storage, account->id, json{{"bgRefreshEnabled", true}});
  if (!updated) {
    // With the flag off the loop never visits the row: a stored sign-in nobody renews or shows.
    token_cache_remove(ctx.cdp.tokens, account->cdp_port);
    (void)db::token_vault_delete(ctx.storage, account->id);
    return http::json_error(500, fmt::format(fmt::runtime(kRenewalOnFailed), updated.error()));
  }
  json exp_iso = nullptr;
  if (refresh_exp)
    if (auto iso = rfc3339_from_unix(*refresh_exp)) exp_iso = *iso;
  return http::json_ok({{"account", db::account_to_json(*updated)}, {"refreshExpIso", exp_iso}});
}

http::Reply handle_bg_refresh_disable(const AccountsContext& ctx, const http::Request&) {
  auto account = db::resolve_active_account(ctx.storage);
  if (!account) return http::local_failure_reply(account.error());
  token_cache_remove(ctx.cdp.tokens, account->cdp_port);
  clear_error(ctx.renewal_errors, account->id);
  auto deleted = db::token_vault_delete(ctx.storage, account->id);
  auto updated =
      db::update_account_settings(ctx.storage, account->id, json{{"bgRefreshEnabled", false}});
  // "Matikan & Hapus Token" must not answer success while the tokens are still on disk.
  if (!deleted)
    return http::json_error(500, fmt::format(fmt::runtime(kRenewalOffFailed), deleted.error()));
  return http::json_ok({{"account", db::account_to_json(updated ? *updated : *account)}});
}

}  // namespace sembrani::cdp
