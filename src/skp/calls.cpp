#include "skp/calls.h"

#include "cdp/origin.h"
#include "cdp/runner.h"

namespace sembrani::skp {

cdp::KinerjaResult<json> delete_skp(cdp::CdpContext& ctx, std::string_view skp_id,
                                    std::int64_t port) {
  return cdp::run_kinerja_request(ctx, "DELETE", "/api/skp/" + cdp::encode_path_component(skp_id),
                                  port);
}

jobs::BatchRecord skp_batch_record(const std::string& id) {
  return jobs::batch_record(kRecordSkp, {{"id", id}});
}

void register_undo_kinds(jobs::UndoRegistry& registry) {
  registry.add(kRecordSkp,
               {{"id"}, [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  return delete_skp(ctx, r.text("id"), port);
                }});
}

}  // namespace sembrani::skp
