#include "daily/calls.h"

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "daily/records.h"

namespace sembrani::daily {

cdp::KinerjaResult<json> delete_daily_activity(cdp::CdpContext& ctx, std::string_view activity_id,
                                               std::int64_t port) {
  if (activity_id.empty()) return cdp::refuse_input(kActivityIdRequired);
  std::string path = "/api/daily_activity/" + cdp::encode_path_component(activity_id);
  const json body = json::object();
  return cdp::run_kinerja_request(ctx, "DELETE", path, port, &body);
}

cdp::KinerjaResult<json> petakan_daily_activity(cdp::CdpContext& ctx, std::string_view activity_id,
                                                std::int64_t port, const json* renaksi_id,
                                                const json* renaksi_organisasi_id) {
  if (activity_id.empty()) return cdp::refuse_input(kActivityIdRequired);
  std::string path = "/api/daily_activity/" + cdp::encode_path_component(activity_id) + "/petakan";
  const json body = {
      {"renaksi_id", renaksi_id ? *renaksi_id : json(nullptr)},
      {"renaksi_organisasi_id", renaksi_organisasi_id ? *renaksi_organisasi_id : json(nullptr)}};
  return cdp::run_kinerja_request(ctx, "PUT", path, port, &body);
}

jobs::BatchRecord daily_batch_record(const std::string& id, const std::string& date,
                                     const std::string& start, const std::string& end) {
  return jobs::batch_record(kRecordDaily,
                            {{"id", id}, {"date", date}, {"start", start}, {"end", end}});
}

void register_undo_kinds(jobs::UndoRegistry& registry) {
  registry.add(kRecordDaily,
               {{"id"}, [](cdp::CdpContext& ctx, const jobs::BatchRecord& r, std::int64_t port) {
                  return delete_daily_activity(ctx, r.text("id"), port);
                }});
}

}  // namespace sembrani::daily
