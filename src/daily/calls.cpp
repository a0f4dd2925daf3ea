#include "daily/calls.h"

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "jobs/history.h"

namespace sembrani::daily {

cdp::KinerjaResult<json> delete_daily_activity(cdp::CdpContext& ctx, std::string_view activity_id,
                                               std::int64_t port) {
  std::string path = "/api/daily_activity/" + cdp::encode_path_component(activity_id);
  const json body = json::object();
  return cdp::run_kinerja_request(ctx, "DELETE", path, port, &body);
}

void register_undo_kinds(jobs::UndoRegistry& registry) {
  registry.add(jobs::kRecordDaily,
               {{"id"}, [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  return delete_daily_activity(ctx, r.id, port);
                }});
}

}  // namespace sembrani::daily
