// e-Kinerja call wrappers for action plans and their evidence. Each builds the service path with
// every part percent-encoded and passes the runner's result through unchanged (the reply's data
// or its Indonesian message); none retries on its own. Safe from any thread holding no lock.
#pragma once

#include <cstdint>
#include <string>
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

// The record kinds a created action plan and a created indicator-level evidence leave in a job's
// batch: {"kind": "renaksi", "id", "skpId", "periode"} and {"kind": "eviden", "id", "skpId",
// "periode", "bagian"}.
inline constexpr const char* kRecordRenaksi = "renaksi";
inline constexpr const char* kRecordEviden = "eviden";
jobs::BatchRecord renaksi_batch_record(const std::string& id, const std::string& skp_id,
                                       const std::string& periode);
// Said of an indicator-level evidence whose creation answered no id ({}: its name): it may exist,
// but outside the batch, so no undo removes it.
inline constexpr const char* kEvidenCreatedWithoutId =
    "Bukti dukung indikator mungkin sudah tersimpan di e-Kinerja, tetapi jawabannya tanpa ID: "
    "tidak masuk riwayat kiriman dan tidak bisa dibatalkan dari sini. Periksa di e-Kinerja: {}";
jobs::BatchRecord eviden_batch_record(const std::string& id, const std::string& skp_id,
                                      const std::string& periode, const std::string& bagian);

// The send history's deletes of those kinds (an evidence's bagian is "individu" when absent).
void register_undo_kinds(jobs::UndoRegistry& registry);

}  // namespace sembrani::renaksi
