#include "renaksi/calls.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "jobs/history.h"

namespace sembrani::renaksi {

using cdp::encode_path_component;

cdp::KinerjaResult<json> delete_rencana_aksi(cdp::CdpContext& ctx, std::string_view skp_id,
                                             std::string_view periode, std::string_view renaksi_id,
                                             std::int64_t port) {
  std::string path =
      fmt::format("/api/skp/{}/penilaian/{}/rencana_aksi/{}", encode_path_component(skp_id),
                  encode_path_component(periode), encode_path_component(renaksi_id));
  return cdp::run_kinerja_request(ctx, "DELETE", path, port);
}

cdp::KinerjaResult<json> delete_eviden(cdp::CdpContext& ctx, std::string_view skp_id,
                                       std::string_view periode, std::string_view eviden_id,
                                       std::string_view bagian, std::int64_t port) {
  std::string path = fmt::format("/api/skp/{}/penilaian/{}/eviden/{}/{}",
                                 encode_path_component(skp_id), encode_path_component(periode),
                                 encode_path_component(eviden_id), encode_path_component(bagian));
  return cdp::run_kinerja_request(ctx, "DELETE", path, port);
}

cdp::KinerjaResult<json> fetch_saran_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id, std::string_view periode) {
  return cdp::run_kinerja_request(
      ctx, "GET",
      fmt::format("/api/skp/{}/saran_periode_lain/{}/eviden", encode_path_component(skp_id),
                  encode_path_component(periode)),
      port);
}

void register_undo_kinds(jobs::UndoRegistry& registry) {
  registry.add(jobs::kRecordRenaksi,
               {{"id", "skpId", "periode"},
                [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  return delete_rencana_aksi(ctx, r.skp_id, r.periode, r.id, port);
                }});
  registry.add(jobs::kRecordEviden,
               {{"id", "skpId", "periode"},
                [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  return delete_eviden(ctx, r.skp_id, r.periode, r.id, r.bagian, port);
                }});
}

}  // namespace sembrani::renaksi
