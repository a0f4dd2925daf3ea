// The e-Kinerja reads every feature view stands on, and the two pictures built from them: the
// flat list of evidence items of a period and the summary of an SKP. Nothing is mirrored: each
// call reads the service through the request runner and passes the runner's result on
// unchanged (no retry of its own, no look into the data). Records stay generic JSON with the
// service's key names. Safe from any thread that holds no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "util/json.h"

namespace sembrani::skp {

// The object elements of obj's list member key, in order; elements of other types, a member of
// another type and an absent member give nothing.
template <class F>
void for_each_object(const json& obj, std::string_view key, F&& f) {
  const json* list = list_of(obj, key);
  if (!list) return;
  for (const json& item : *list)
    if (item.is_object()) f(item);
}

// The period id of a period key: the part after its first "-", the whole key without one.
std::string extract_periode_id(std::string_view periode);

// GET /api/skp_awal: {skp: [...], profil: {nip, nama, ...}}.
cdp::KinerjaResult<json> fetch_skp_list(cdp::CdpContext& ctx, std::int64_t port);
// GET /api/skp/{skp}/navigasi_periode: the periods, in the service's order.
cdp::KinerjaResult<json> fetch_navigasi_periode(cdp::CdpContext& ctx, std::int64_t port,
                                                std::string_view skp_id);
// GET /api/skp/{skp}?master=1: {info, kinerja (plan form)}.
cdp::KinerjaResult<json> fetch_skp_master(cdp::CdpContext& ctx, std::int64_t port,
                                          std::string_view skp_id);
// GET /api/skp/{skp}/penilaian/{periode}/eviden?master=1: {info, kinerja (period form)}; the
// whole period key goes into the path.
cdp::KinerjaResult<json> fetch_skp_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                          std::string_view skp_id, std::string_view periode);
// GET /api/skp/{skp}/penilaian/{periode}/rencana_aksi: {rencana_aksi: [work results], info}.
cdp::KinerjaResult<json> fetch_rencana_aksi(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id, std::string_view periode);
// GET /api/daily_activity?periode_id={period id}&skp_id={skp}: {activities: [...]}; the query
// takes the period id of the key, not the key.
cdp::KinerjaResult<json> fetch_daily_activities(cdp::CdpContext& ctx, std::int64_t port,
                                                std::string_view skp_id, std::string_view periode);

// The evidence of a period detail's `kinerja` list as one item per (place kind, indicator,
// link or name), links compared by collapse_whitespace. Never fails.
json flatten_skp_items(const json& kinerja);

// One GET of the summary's reads: the API path (parts already encoded) in, the runner's result
// out. The summary waits for each read before it starts the next.
using SummaryRead = std::function<cdp::KinerjaResult<json>(const std::string& path)>;

// {periods, penilaian, skpMeta} of one SKP, or the failure of the periods read (every other
// failed read only leaves its part empty).
cdp::KinerjaResult<json> build_skp_summary(const SummaryRead& read, std::string_view skp_id);
cdp::KinerjaResult<json> build_skp_summary(cdp::CdpContext& ctx, std::int64_t port,
                                           std::string_view skp_id);

}  // namespace sembrani::skp
