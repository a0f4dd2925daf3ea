// The e-Kinerja calls of the SKP builder's routes beyond the reads of skp/read_model.h. Each
// builds the service path with every part percent-encoded and passes the runner's result through
// unchanged; none retries on its own. Safe from any thread holding no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "util/json.h"

namespace sembrani::planners {

// "/api/skp/{skp}", the id percent-encoded: the base of the paths of one SKP.
std::string skp_path(std::string_view skp_id);

// GET /api/skp/{skp}/rhk_atasan/diagnosa: how the SKP's work results meet the superior's.
cdp::KinerjaResult<json> fetch_rhk_diagnosa(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id);

// POST /api/skp/{skp}/ajukan {} and POST /api/skp/{skp}/batalAjukan {}.
cdp::KinerjaResult<json> skp_submit(cdp::CdpContext& ctx, std::string_view skp_id,
                                    std::int64_t port);
cdp::KinerjaResult<json> skp_cancel_submit(cdp::CdpContext& ctx, std::string_view skp_id,
                                           std::int64_t port);

}  // namespace sembrani::planners
