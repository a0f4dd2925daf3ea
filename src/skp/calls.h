// The e-Kinerja calls of the SKP itself beyond its reads (read_model.h): its delete, its periods,
// its print pages and its assessment PDF. Each builds the service path with every part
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

// POST /api/skp/{skp}/penilaian {"id": null, "periode": period_id}: a new period.
cdp::KinerjaResult<json> add_periode(cdp::CdpContext& ctx, std::int64_t port,
                                     std::string_view skp_id, std::string_view period_id);
// POST /api/skp/{skp}/clear_penilaian_duplikat {}.
cdp::KinerjaResult<json> clear_periode_duplikat(cdp::CdpContext& ctx, std::int64_t port,
                                                std::string_view skp_id);

// POST /api/skp/{skp}/cetak_html with the payload: the annual SKP document's page.
cdp::KinerjaResult<json> fetch_skp_print_page(cdp::CdpContext& ctx, std::int64_t port,
                                              std::string_view skp_id, const json& payload);
// POST /api/skp/{skp}/penilaian/{periode}/cetak_dokumen_evaluasi_html with the payload: the
// evaluation document's page of one period (the whole period key in the path).
cdp::KinerjaResult<json> fetch_evaluasi_print_page(cdp::CdpContext& ctx, std::int64_t port,
                                                   std::string_view skp_id,
                                                   std::string_view periode, const json& payload);

// POST /api/skp/{skp}/penilaian/{periode}/cetak with the payload: the assessment PDF queued in
// e-Kinerja's own queue; its data carries the job number (server_jobs.h).
cdp::KinerjaResult<json> queue_penilaian_pdf(cdp::CdpContext& ctx, std::int64_t port,
                                             std::string_view skp_id, std::string_view periode,
                                             const json& payload);
// GET /api/skp/cetak_status/{job}: {status: "ready" | "failed" | ..., error?}.
cdp::KinerjaResult<json> penilaian_pdf_status(cdp::CdpContext& ctx, std::int64_t port,
                                              std::string_view job);
// The API path of the queued file, remote rewrites applied (the file is no JSON: it is fetched
// by download_kinerja_file, penilaian_pdf.h).
std::string penilaian_pdf_file_path(const cdp::CdpContext& ctx, std::string_view job);

}  // namespace sembrani::skp
