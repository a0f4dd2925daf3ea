// The local-access guard: the outermost layer of every request, run before any body is read.
// Under /api/ it refuses a Host other than the program's own loopback address (the authority of
// an absolute-form target counts as the Host), cross-site requests on every method and, for
// state-changing methods, foreign origins. A Host it cannot read, or an Origin without a Host,
// counts as foreign (it fails closed); a Host sent twice (on any path), an Origin or
// Sec-Fetch-Site sent twice, or a Sec-Fetch-Site holding two values is a request it could read
// two ways, answered 400. It defends against other web pages in the user's browser (cross-site
// requests, DNS rebinding); it does not authenticate local processes.
#pragma once

#include <cstdint>
#include <optional>

#include "http/reply.h"
#include "http/request.h"

namespace sembrani::http {

inline constexpr const char* kGuardHost =
    "Akses lokal ditolak demi keamanan (Host tidak dikenali).";
inline constexpr const char* kGuardCrossSite = "Permintaan dari situs luar ditolak demi keamanan.";
inline constexpr const char* kGuardOrigin =
    "Sumber permintaan tidak cocok (diblokir demi keamanan).";
// {} is the header's name.
inline constexpr const char* kGuardTwice =
    "Permintaan ditolak demi keamanan (header {} berisi lebih dari satu nilai).";

// The refusal (403, or 400 for a header sent twice), or none when the request may go on.
std::optional<Reply> local_access_guard(std::uint16_t bound_port, const Request& req);

}  // namespace sembrani::http
