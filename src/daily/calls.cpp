#include "daily/calls.h"

#include "cdp/origin.h"
#include "cdp/runner.h"

namespace sembrani::daily {

cdp::KinerjaResult<json> delete_daily_activity(cdp::CdpContext& ctx, std::string_view activity_id,
                                               std::int64_t port) {
  std::string path = "/api/daily_activity/" + cdp::encode_path_component(activity_id);
  const json body = json::object();
  return cdp::run_kinerja_request(ctx, "DELETE", path, port, &body);
}

}  // namespace sembrani::daily
