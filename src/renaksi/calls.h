// e-Kinerja call wrappers for action plans and their evidence. Each builds the service path with
// every part percent-encoded and passes the runner's result through unchanged (the reply's data
// or its Indonesian message); none retries on its own. Safe from any thread holding no lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "jobs/undo_registry.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::renaksi {

// DELETE /api/skp/{skp}/penilaian/{periode}/rencana_aksi/{id}, no body.
cdp::KinerjaResult<json> delete_rencana_aksi(cdp::CdpContext& ctx, std::string_view skp_id,
                                             std::string_view periode, std::string_view renaksi_id,
                                             std::int64_t port);

// DELETE /api/skp/{skp}/penilaian/{periode}/eviden/{id}/{bagian}, no body.
cdp::KinerjaResult<json> delete_eviden(cdp::CdpContext& ctx, std::string_view skp_id,
                                       std::string_view periode, std::string_view eviden_id,
                                       std::string_view bagian, std::int64_t port);

// GET /api/skp/{skp}/saran_periode_lain/{periode}/eviden: e-Kinerja's own evidence suggestions
// for a period, taken from the SKP's other periods.
cdp::KinerjaResult<json> fetch_saran_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id, std::string_view periode);

// The send history's deletes of the record kinds a quarter copy leaves: "renaksi" (id, skpId,
// periode) and "eviden" (the same and bagian, "individu" when absent).
void register_undo_kinds(jobs::UndoRegistry& registry);

}  // namespace sembrani::renaksi
