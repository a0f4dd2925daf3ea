// The realisation of an indicator in one period, and the service's recalculation of an action
// plan's realisation from its daily activities (also run by the daily push).
#pragma once

#include <cstdint>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "http/reply.h"
#include "http/request.h"
#include "renaksi/context.h"
#include "util/json.h"

namespace sembrani::renaksi {

inline constexpr const char* kIndikatorIdRequired = "ID indikator wajib diisi.";

// {bagian, realisasi ("SESUAI"), skp_id, skp_indikator_id, skp_penilaian_id, sumber_data
// ("INTERNAL")} from an item in the service's key names.
json realisasi_payload(const json& item, std::string_view skp_id, std::string_view indikator_id);

// PUT /api/skp/{skp}/penilaian/{periode}/realisasi/{indikator}; an empty indicator id is refused.
cdp::KinerjaResult<json> put_realisasi(cdp::CdpContext& ctx, std::int64_t port,
                                       std::string_view skp_id, std::string_view periode,
                                       std::string_view indikator_id, const json& item);

// POST /api/daily_activity/renaksi/{bagian}/{renaksi}/hitung_realisasi {}: e-Kinerja recomputes
// the action plan's realisation from its daily activities.
cdp::KinerjaResult<json> recalc_renaksi_realisasi(cdp::CdpContext& ctx, std::string_view bagian,
                                                  std::string_view renaksi_id, std::int64_t port);

// PUT /api/realisasi {skpId, periode, indikatorId, item}.
http::Reply handle_realisasi_put(const RenaksiContext& ctx, const http::Request& req);
// POST /api/hitung-realisasi {bagian ("individu"), renaksiId}; an empty renaksiId is refused.
http::Reply handle_hitung_realisasi(const RenaksiContext& ctx, const http::Request& req);

}  // namespace sembrani::renaksi
