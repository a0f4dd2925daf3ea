#include "cdp/status.h"

#include "cdp/evaluate.h"
#include "cdp/launch.h"
#include "cdp/token_cache.h"
#include "util/time.h"

namespace sembrani::cdp {

const char* const kStatusScript = R"JS((() => {
  const kc = document.getElementById('app')?.__vue_app__?.config?.globalProperties?.$keycloak;
  const exp = kc?.tokenParsed?.exp ?? null;
  return {
    authenticated: !!(kc && kc.authenticated),
    username: kc?.tokenParsed?.preferred_username ?? null,
    exp,
    expIso: exp ? new Date(exp * 1000).toISOString() : null,
    url: location.href,
  };
})())JS";

namespace {

json iso_or_null(const std::optional<std::int64_t>& seconds) {
  if (!seconds) return nullptr;
  auto iso = rfc3339_from_unix(*seconds);
  return iso ? json(*iso) : json(nullptr);
}

}  // namespace

json cdp_status(CdpContext& ctx, std::int64_t port) {
  json s = {{"hasBrowserBinary", find_browser_exe(ctx.settings, ctx.environment).has_value()},
            {"origin", base_origin(ctx.remote)},
            {"dedicatedPort", port}};
  auto page = cdp_evaluate(ctx, port, kStatusScript);
  if (page) {
    const json* auth = member(*page, "authenticated");
    bool connected = auth && auth->is_boolean() && auth->get<bool>();
    s["connected"] = connected;
    s["mode"] = "cdp";
    s["tokenInfo"] = *page;
    s["lastError"] = connected ? json(nullptr) : json(kSignedOutMessage);
    return s;
  }
  if (auto token = token_cache_get(ctx.tokens, port, ctx.clock)) {
    s["connected"] = true;
    s["mode"] = "token";
    s["tokenInfo"] = {{"authenticated", true},
                      {"exp", token->access_exp ? json(*token->access_exp) : json(nullptr)},
                      {"expIso", iso_or_null(token->access_exp)}};
    s["lastError"] = nullptr;
    s["bgRefreshExpIso"] = iso_or_null(token->refresh_exp);
    return s;
  }
  s["connected"] = false;
  s["mode"] = "cdp";
  s["tokenInfo"] = nullptr;
  s["lastError"] = page.error().message;
  return s;
}

}  // namespace sembrani::cdp
