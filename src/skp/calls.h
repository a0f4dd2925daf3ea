// e-Kinerja call wrappers for the SKP itself. Each builds the service path with every part
// percent-encoded and passes the runner's result through unchanged (the reply's data or its
// failure); none retries on its own. Safe from any thread holding no lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "jobs/undo_registry.h"
#include "util/json.h"

namespace sembrani::skp {

// DELETE /api/skp/{id}, no body.
cdp::KinerjaResult<json> delete_skp(cdp::CdpContext& ctx, std::string_view skp_id,
                                    std::int64_t port);

// The send history's delete of the record kind the SKP builder leaves ("skp": its id).
void register_undo_kinds(jobs::UndoRegistry& registry);

}  // namespace sembrani::skp
