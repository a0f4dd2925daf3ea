// GET /api/rencana-aksi: the action plans of one period, passed through from e-Kinerja.
#pragma once

#include "http/reply.h"
#include "http/request.h"
#include "renaksi/context.h"

namespace sembrani::renaksi {

// Query skpId and periode (missing: empty, sent as an empty path part).
http::Reply handle_rencana_aksi_get(const RenaksiContext& ctx, const http::Request& req);

}  // namespace sembrani::renaksi
