#include "planners/calls.h"

#include "cdp/origin.h"
#include "cdp/runner.h"

namespace sembrani::planners {

std::string skp_path(std::string_view skp_id) {
  return "/api/skp/" + cdp::encode_path_component(skp_id);
}

cdp::KinerjaResult<json> fetch_rhk_diagnosa(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id) {
  return cdp::run_kinerja_request(ctx, "GET", skp_path(skp_id) + "/rhk_atasan/diagnosa", port);
}

cdp::KinerjaResult<json> skp_submit(cdp::CdpContext& ctx, std::string_view skp_id,
                                    std::int64_t port) {
  const json empty = json::object();
  return cdp::run_kinerja_request(ctx, "POST", skp_path(skp_id) + "/ajukan", port, &empty);
}

cdp::KinerjaResult<json> skp_cancel_submit(cdp::CdpContext& ctx, std::string_view skp_id,
                                           std::int64_t port) {
  const json empty = json::object();
  return cdp::run_kinerja_request(ctx, "POST", skp_path(skp_id) + "/batalAjukan", port, &empty);
}

}  // namespace sembrani::planners
