/*
 * Maps each operation on an SKP to one service path and hands it, with the method, the port and an
 * optional JSON body, to run_kinerja_request. Encoding each id on its own keeps a slash inside it
 * from opening a new path segment. The PDF calls form a chain: queue_penilaian_pdf starts a job,
 * penilaian_pdf_status is asked about it, and penilaian_pdf_file_path names the finished file.
 */
#include "skp/calls.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"

namespace sembrani::skp {

using cdp::encode_path_component;

// Takes the id before the port, unlike the other requests here.
cdp::KinerjaResult<json> delete_skp(cdp::CdpContext& ctx, std::string_view skp_id,
                                    std::int64_t port) {
  return cdp::run_kinerja_request(ctx, "DELETE", "/api/skp/" + encode_path_component(skp_id), port);
}

// The "id" key must match the one register_undo_kinds lists and reads, or the undo would not find
// the SKP to delete.
jobs::BatchRecord skp_batch_record(const std::string& id) {
  return jobs::batch_record(kRecordSkp, {{"id", id}});
}

void register_undo_kinds(jobs::UndoRegistry& registry) {
  registry.add(kRecordSkp,
               {{"id"}, [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  // The port comes from the undo run, not from the record, which holds only the
                  // id.
                  return delete_skp(ctx, r.text("id"), port);
                }});
}

cdp::KinerjaResult<json> add_periode(cdp::CdpContext& ctx, std::int64_t port,
                                     std::string_view skp_id, std::string_view period_id) {
  // The service tells a new period by its null id.
  const json payload = {{"id", nullptr}, {"periode", std::string(period_id)}};
  return cdp::run_kinerja_request(
      ctx, "POST", fmt::format("/api/skp/{}/penilaian", encode_path_component(skp_id)), port,
      &payload);
}

cdp::KinerjaResult<json> clear_periode_duplikat(cdp::CdpContext& ctx, std::int64_t port,
                                                std::string_view skp_id) {
  // Sends "{}" as the body, which is not the same as leaving the payload out, as delete_skp does.
  const json empty = json::object();
  return cdp::run_kinerja_request(
      ctx, "POST",
      fmt::format("/api/skp/{}/clear_penilaian_duplikat", encode_path_component(skp_id)), port,
      &empty);
}

cdp::KinerjaResult<json> fetch_skp_print_page(cdp::CdpContext& ctx, std::int64_t port,
                                              std::string_view skp_id, const json& payload) {
  return cdp::run_kinerja_request(
      ctx, "POST", fmt::format("/api/skp/{}/cetak_html", encode_path_component(skp_id)), port,
      &payload);
}

// Both ids are string views, so swapping them compiles but addresses the wrong path. The same
// holds for queue_penilaian_pdf.
cdp::KinerjaResult<json> fetch_evaluasi_print_page(cdp::CdpContext& ctx, std::int64_t port,
                                                   std::string_view skp_id,
                                                   std::string_view periode, const json& payload) {
  return cdp::run_kinerja_request(
      ctx, "POST",
      fmt::format("/api/skp/{}/penilaian/{}/cetak_dokumen_evaluasi_html",
                  encode_path_component(skp_id), encode_path_component(periode)),
      port, &payload);
}

// Success means only that the job was queued, not that a PDF exists.
cdp::KinerjaResult<json> queue_penilaian_pdf(cdp::CdpContext& ctx, std::int64_t port,
                                             std::string_view skp_id, std::string_view periode,
                                             const json& payload) {
  return cdp::run_kinerja_request(
      ctx, "POST",
      fmt::format("/api/skp/{}/penilaian/{}/cetak", encode_path_component(skp_id),
                  encode_path_component(periode)),
      port, &payload);
}

// Asks once and does not wait. A job that failed is reported in the data's status, so a successful
// result alone does not mean the file is ready.
cdp::KinerjaResult<json> penilaian_pdf_status(cdp::CdpContext& ctx, std::int64_t port,
                                              std::string_view job) {
  return cdp::run_kinerja_request(
      ctx, "GET", fmt::format("/api/skp/cetak_status/{}", encode_path_component(job)), port);
}

// Only builds the path and sends nothing, so it needs no port.
std::string penilaian_pdf_file_path(const cdp::CdpContext& ctx, std::string_view job) {
  return cdp::resolve_api_path(
      ctx.remote, fmt::format("/api/skp/cetak_download/{}", encode_path_component(job)));
}

}  // namespace sembrani::skp
