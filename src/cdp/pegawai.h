// The employee's own records on e-Kinerja, read by connect, the profile card, the summary and
// the SKP builder: the short profile, the detail record, the head-of-office answer. Each passes
// the runner's result through unchanged. Safe from any thread holding no lock.
#pragma once

#include <cstdint>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "util/json.h"

namespace sembrani::cdp {

// GET /api/pegawai/profil_singkat: {nip, nama, ...}.
KinerjaResult<json> fetch_profil_singkat(CdpContext& ctx, std::int64_t port);
// GET /api/pegawai/detil: the detail record, usually wrapped in `data`.
KinerjaResult<json> fetch_pegawai_detil(CdpContext& ctx, std::int64_t port);
// GET /api/pegawai/is_kadis: whether the employee heads an office, in one of several shapes.
KinerjaResult<json> fetch_is_kadis(CdpContext& ctx, std::int64_t port);

}  // namespace sembrani::cdp
