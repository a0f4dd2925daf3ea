// DevTools evaluation: runs one expression in the account's signed-in e-Kinerja tab and gives its
// JSON value, or one Indonesian message saying what the user should do, with a kind that tells
// whether the expression may have run. Each call opens its own DevTools connection and closes it;
// nothing is shared between calls, no lock is taken. Blocks the calling thread for at most the
// bounds in ctx.devtools (about 35 s after the send), measured on the real monotonic clock: they
// are waits on a socket, which no injected clock can shorten.
#pragma once

#include <cstdint>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "util/json.h"

namespace sembrani::cdp {

inline constexpr const char* kBrowserNotOpen =
    "Jendela login e-Kinerja belum terbuka. Klik tombol \"Buka Chrome Login\" lalu masuk pakai "
    "NIP, password, dan kode OTP Anda.";
inline constexpr const char* kStillOnSignIn =
    "Anda masih di halaman login BKN. Silakan selesaikan NIP, password, dan kode OTP dulu di "
    "jendela Chrome.";
inline constexpr const char* kNoEkinerjaPage =
    "Halaman e-Kinerja BKN belum terbuka. Klik tombol \"Buka Chrome Login\".";
inline constexpr const char* kConnectFailed =
    "Belum bisa tersambung ke jendela Chrome. Coba tutup lalu klik \"Buka Chrome Login\" lagi.";
inline constexpr const char* kSendFailed =
    "Gagal berkomunikasi dengan jendela Chrome. Coba muat ulang halaman e-Kinerja.";
inline constexpr const char* kAnswerDeadline =
    "Server e-Kinerja BKN terlalu lama merespons. Data Anda tetap aman — silakan coba sebentar "
    "lagi.";
inline constexpr const char* kTabClosed = "Jendela Chrome e-Kinerja telah ditutup.";
inline constexpr const char* kConnectionBroken =
    "Koneksi ke jendela Chrome terputus. Coba klik Muat Ulang.";
inline constexpr const char* kDevtoolsErrorTemplate = "Kendala Chrome: {}";
inline constexpr const char* kPageReadFailed = "Terjadi kendala saat membaca halaman e-Kinerja.";

// The value at /result/result/value of the answer (null when the expression gave none), or one
// of the messages above, or the exception text of the page. The failure's kind is NotReached
// only when the evaluate message certainly never went out (no list, no target, no connection);
// from the send on it is MaybeSent, whatever the browser did next: a page script that writes may
// have sent its request before the tab closed, reloaded or fell silent.
KinerjaResult<json> cdp_evaluate(CdpContext& ctx, std::int64_t port, std::string_view expression);

}  // namespace sembrani::cdp
