// Token capture and background renewal. The switch reads the tokens from the account's signed-in
// tab into the encrypted vault and the token cache; the loop (one thread for the whole program)
// renews the access token with the refresh token at the single sign-on before it runs out, and
// ends the stored sign-in when the sign-on refuses it. Failures are kept per account in the
// renewal-error map. No lock is held across the page probe or the token request.
#pragma once

#include <string>

#include "cdp/accounts_context.h"
#include "cdp/context.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"

namespace sembrani::cdp {

inline constexpr const char* kSsoTokenPath =
    "/auth/realms/public-siasn/protocol/openid-connect/token";
inline constexpr const char* kSessionOver =
    "Batas waktu sesi resmi BKN sudah habis. Silakan masuk ulang dengan NIP, password, dan kode "
    "OTP.";
inline constexpr const char* kSsoUnreachable =
    "Tidak bisa menghubungi server login BKN untuk perpanjang sesi.";
inline constexpr const char* kRenewalStatusTemplate = "Gagal memperpanjang sesi (kode {}).";
inline constexpr const char* kNoNewSession = "Server login BKN tidak mengembalikan sesi baru.";
inline constexpr const char* kNoSessionInTab =
    "Sesi perpanjang otomatis belum tersedia di tab Chrome. Silakan masuk ulang di halaman resmi "
    "e-Kinerja BKN.";
inline constexpr const char* kRenewalOffFailed = "Gagal menghapus sesi tersimpan: {}";
inline constexpr const char* kRenewalOnFailed = "Gagal mengaktifkan perpanjang sesi otomatis: {}";
// A renewal that succeeded at the sign-on but whose rotated token could not be kept: the old
// refresh token is spent, so the user must sign in again once the access token runs out.
inline constexpr const char* kRotatedNotStored =
    "Sesi baru dari server login BKN gagal disimpan: {}";

// Renewal starts when the stored access token has less than this left.
inline constexpr std::int64_t kRenewBeforeSeconds = 240;

// One pass over every account with renewal on (oldest first).
void token_refresh_tick(const db::Storage& storage, CdpContext& ctx, RenewalErrors& errors);
// Ticks at once and then on every minute boundary after the start, forever; a tick that takes
// longer than a minute skips the boundaries it missed instead of running them back to back.
[[noreturn]] void token_refresh_loop(const db::Storage& storage, CdpContext& ctx,
                                     RenewalErrors& errors);

// POST /api/auth/bg-refresh/enable and /disable (no body).
http::Reply handle_bg_refresh_enable(const AccountsContext& ctx, const http::Request& req);
http::Reply handle_bg_refresh_disable(const AccountsContext& ctx, const http::Request& req);

}  // namespace sembrani::cdp
