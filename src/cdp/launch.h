// Browser discovery and the route that opens an account's e-Kinerja sign-in page: a new tab in
// the browser already listening on the account's DevTools port, else a fresh browser on the
// account's own profile folder and port. Holds no state; the started browser outlives the
// program and is never watched.
#pragma once

#include <filesystem>
#include <optional>

#include "cdp/accounts_context.h"
#include "cdp/context.h"
#include "db/accounts.h"
#include "http/reply.h"
#include "http/request.h"
#include "platform/platform.h"
#include "util/json.h"
#include "util/result.h"
#include "util/settings.h"

namespace sembrani::cdp {

inline constexpr const char* kNoBrowserFound =
    "Chrome atau Microsoft Edge tidak ditemukan di komputer ini.";
inline constexpr const char* kProfileDirFailed = "Gagal membuat folder profil Chrome: {}";
inline constexpr const char* kBrowserStartFailed = "Gagal membuka jendela login Chrome: {}";

// The configured browser, else the first usual browser name found on the environment's PATH.
std::optional<std::filesystem::path> find_browser_exe(const BuiltinSettings& settings,
                                                      const platform::Environment& env);

// Opens the account's sign-in page: a new tab in a browser already on the account's DevTools
// port, else a fresh browser (looked up in ctx.environment) on the account's profile folder.
// Gives the reply's `launched` object, or the message of a failed start.
Result<json> launch_browser(const CdpContext& ctx, const db::Account& account, bool app_mode);

// POST /api/launch-browser {accountId?, appMode?}
http::Reply handle_launch_browser(const AccountsContext& ctx, const http::Request& req);

}  // namespace sembrani::cdp
