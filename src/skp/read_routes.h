// The SKP routes of the read road: the employee's SKP list and the summary of one SKP. Handlers
// resolve the active account, read through the runner on its DevTools port and answer the
// envelope; a failed e-Kinerja read answers cdp::failure_status with the runner's message.
#pragma once

#include "http/reply.h"
#include "http/request.h"
#include "skp/context.h"

namespace sembrani::skp {

// GET /api/skp-list: {"ok": true, "data": the data of GET /api/skp_awal as it came}. Records the
// signed-in NIP (and name, when given) on the account on the way.
http::Reply handle_skp_list(const SkpContext& ctx, const http::Request& req);
// GET /api/summary?skpId=: the summary object with "ok" and the short profile ("profil", null
// when it cannot be read).
http::Reply handle_summary(const SkpContext& ctx, const http::Request& req);

}  // namespace sembrani::skp
