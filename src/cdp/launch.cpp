#include "cdp/launch.h"

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "cdp/origin.h"
#include "platform/platform.h"

namespace sembrani::cdp {

namespace {

// Long enough for a running browser on loopback, short enough that the route answers quickly
// when none runs.
constexpr std::chrono::milliseconds kReuseProbeTimeout{1500};

// Asks a browser already listening on the port for a new tab on the page; true when one did.
bool open_in_running_browser(const CdpContext& ctx, std::int64_t port, const std::string& page) {
  HttpRequest probe;
  // Current browsers refuse /json/new with any other method.
  probe.method = "PUT";
  probe.url = fmt::format("http://127.0.0.1:{}/json/new?{}", port, encode_path_component(page));
  probe.timeout = kReuseProbeTimeout;
  auto answer = ctx.client.send(probe);
  return answer && answer->status >= 200 && answer->status < 300;
}

std::vector<std::string> browser_arguments(const std::filesystem::path& exe, std::int64_t port,
                                           const std::string& profile_dir, const std::string& page,
                                           bool app_mode) {
  std::vector<std::string> args = {exe.string(), fmt::format("--remote-debugging-port={}", port),
                                   fmt::format("--user-data-dir={}", profile_dir), "--no-first-run",
                                   "--no-default-browser-check"};
  // Chromium refuses to start as root with its sandbox on.
  if (platform::running_as_root()) args.push_back("--no-sandbox");
  if (app_mode) {
    args.push_back("--app=" + page);
    args.push_back("--window-size=1020,760");
  } else {
    args.push_back("--new-window");
    args.push_back("--window-size=1020,760");
    args.push_back(page);
  }
  return args;
}

}  // namespace

std::optional<std::filesystem::path> find_browser_exe(const BuiltinSettings& settings,
                                                      const platform::Environment& env) {
  return platform::find_browser_exe(platform::browser_candidates(env, settings.browser_path));
}

Result<json> launch_browser(const CdpContext& ctx, const db::Account& account, bool app_mode) {
  // A new tab always names the built-in origin's page; a started browser opens the current
  // origin's.
  if (open_in_running_browser(ctx, account.cdp_port, ctx.settings.ekinerja_origin + "/skp"))
    return json{{"port", account.cdp_port}, {"reused", true}, {"mode", "new-tab"}};

  auto exe = find_browser_exe(ctx.settings, ctx.environment);
  if (!exe) return fail(kNoBrowserFound);
  if (auto made = platform::create_private_dir(account.profile_dir); !made)
    return fail(fmt::format(fmt::runtime(kProfileDirFailed), made.error()));
  auto started = platform::spawn_detached(browser_arguments(
      *exe, account.cdp_port, account.profile_dir, base_origin(ctx.remote) + "/skp", app_mode));
  if (!started) return fail(fmt::format(fmt::runtime(kBrowserStartFailed), started.error()));
  return json{{"port", account.cdp_port},
              {"profileDir", account.profile_dir},
              {"browser", exe->string()},
              {"mode", app_mode ? "app" : "window"}};
}

http::Reply handle_launch_browser(const AccountsContext& ctx, const http::Request& req) {
  auto body = http::read_optional_json_body(req);
  if (!body) return std::move(body).error();
  const json input = std::move(*body).value_or(json::object());

  db::Account account;
  if (auto id = text_of(input, "accountId")) {
    // Not there: 404 kAccountNotFound; a row or a database that cannot be read: 500, named.
    auto found = db::get_account(ctx.storage, *id);
    if (!found) return http::local_failure_reply(found.error());
    account = std::move(*found);
  } else {
    auto active = db::resolve_active_account(ctx.storage);
    if (!active) return http::local_failure_reply(active.error());
    account = std::move(*active);
  }

  auto launched = launch_browser(ctx.cdp, account, bool_of(input, "appMode").value_or(false));
  if (!launched) return http::json_error(500, launched.error());
  return http::json_ok(
      {{"launched", std::move(*launched)}, {"account", db::account_to_json(account)}});
}

}  // namespace sembrani::cdp
