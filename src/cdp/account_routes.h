// The account management routes: list with connection state, create, patch, delete, switch.
// They live with the connection because every one of them reads or clears connection state
// (status probes, the token cache, the renewal-error map) beside the account rows.
#pragma once

#include "cdp/accounts_context.h"
#include "http/reply.h"
#include "http/request.h"

namespace sembrani::cdp {

inline constexpr const char* kLabelRequired = "Label akun wajib diisi.";
inline constexpr const char* kIdRequired = "ID akun wajib diisi.";
inline constexpr const char* kKeepOneAccount = "Minimal harus ada 1 akun tersisa.";
inline constexpr const char* kNoAccountLeft = "Tidak ada akun tersisa.";
inline constexpr const char* kPickAccountFirst = "Pilih akun terlebih dahulu.";

// GET /api/accounts: every account's status entry, probed concurrently, in list order.
http::Reply handle_accounts_list(const AccountsContext& ctx, const http::Request& req);
// POST /api/accounts {label, nip?, defaultSlotPreset?, defaultLokasi?}
http::Reply handle_accounts_add(const AccountsContext& ctx, const http::Request& req);
// PUT /api/accounts {id?, settings patch}
http::Reply handle_accounts_put(const AccountsContext& ctx, const http::Request& req);
// DELETE /api/accounts {id}
http::Reply handle_accounts_delete(const AccountsContext& ctx, const http::Request& req);
// POST /api/accounts/switch {accountId}
http::Reply handle_accounts_switch(const AccountsContext& ctx, const http::Request& req);

}  // namespace sembrani::cdp
