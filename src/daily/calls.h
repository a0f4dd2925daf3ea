// e-Kinerja call wrappers for daily activities. Each builds the service path with every part
// percent-encoded and passes the runner's result through unchanged (the reply's data or its
// Indonesian message); none retries on its own. Safe from any thread holding no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "jobs/undo_registry.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::daily {

// DELETE /api/daily_activity/{id} with the body {} (the service wants a JSON body here). An
// empty id is refused (InvalidInput) before anything is sent: the path would name the collection.
cdp::KinerjaResult<json> delete_daily_activity(cdp::CdpContext& ctx, std::string_view activity_id,
                                               std::int64_t port);

// PUT /api/daily_activity/{id}/petakan with {"renaksi_id", "renaksi_organisasi_id"}: each a copy
// of the given value, null when absent. An empty id is refused as above.
cdp::KinerjaResult<json> petakan_daily_activity(cdp::CdpContext& ctx, std::string_view activity_id,
                                                std::int64_t port, const json* renaksi_id,
                                                const json* renaksi_organisasi_id);

// The record kind a created daily activity leaves in a job's batch: {"kind": "daily", "id",
// "date", "start", "end"} (the id the service gave, the texts of its plan row).
inline constexpr const char* kRecordDaily = "daily";
jobs::BatchRecord daily_batch_record(const std::string& id, const std::string& date,
                                     const std::string& start, const std::string& end);

// The send history's delete of that kind (by its id).
void register_undo_kinds(jobs::UndoRegistry& registry);

}  // namespace sembrani::daily
