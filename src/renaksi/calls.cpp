#include "renaksi/calls.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"

namespace sembrani::renaksi {

using cdp::encode_path_component;

namespace {
constexpr const char* kEvidenDefaultBagian = "individu";
}  // namespace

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

jobs::BatchRecord renaksi_batch_record(const std::string& id, const std::string& skp_id,
                                       const std::string& periode) {
  return jobs::batch_record(kRecordRenaksi, {{"id", id}, {"skpId", skp_id}, {"periode", periode}});
}

jobs::BatchRecord eviden_batch_record(const std::string& id, const std::string& skp_id,
                                      const std::string& periode, const std::string& bagian) {
  return jobs::batch_record(
      kRecordEviden, {{"id", id}, {"skpId", skp_id}, {"periode", periode}, {"bagian", bagian}});
}

void register_undo_kinds(jobs::UndoRegistry& registry) {
  registry.add(kRecordRenaksi,
               {{"id", "skpId", "periode"},
                [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  return delete_rencana_aksi(ctx, r.text("skpId"), r.text("periode"), r.text("id"),
                                             port);
                }});
  registry.add(kRecordEviden,
               {{"id", "skpId", "periode"},
                [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  std::string bagian = r.text("bagian");
                  if (bagian.empty()) bagian = kEvidenDefaultBagian;
                  return delete_eviden(ctx, r.text("skpId"), r.text("periode"), r.text("id"),
                                       bagian, port);
                }});
}

}  // namespace sembrani::renaksi
