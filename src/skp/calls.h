// e-Kinerja call wrappers for the SKP itself. Each builds the service path with every part
// percent-encoded and passes the runner's result through unchanged (the reply's data or its
// failure); none retries on its own. Safe from any thread holding no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "jobs/undo_registry.h"
#include "util/json.h"

namespace sembrani::skp {

// DELETE /api/skp/{id}, no body.
cdp::KinerjaResult<json> delete_skp(cdp::CdpContext& ctx, std::string_view skp_id,
                                    std::int64_t port);

// The record kind a created SKP leaves in a job's batch: {"kind": "skp", "id"}.
inline constexpr const char* kRecordSkp = "skp";
jobs::BatchRecord skp_batch_record(const std::string& id);

// The send history's delete of that kind (by its id).
void register_undo_kinds(jobs::UndoRegistry& registry);

}  // namespace sembrani::skp
