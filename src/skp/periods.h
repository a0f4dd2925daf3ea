// The assessment periods of an SKP beyond reading them: which periods e-Kinerja offers and how
// healthy the SKP's periods are (options with `exists` and `duplicate`, the teacher platform's
// health), adding an offered period and clearing duplicated ones. Each route is one or three
// e-Kinerja calls made one after the other; nothing is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "http/reply.h"
#include "http/request.h"
#include "skp/context.h"
#include "util/json.h"

namespace sembrani::skp {

inline constexpr const char* kPickSkpAndPeriod = "SKP dan periode wajib dipilih.";

// GET /api/skp/{skp}/opsi_periode: the periods e-Kinerja offers, [{id, nama, ...}].
cdp::KinerjaResult<json> fetch_opsi_periode(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id);

// {opsi, existingCount, health} from the data of the options, periods and teacher-platform
// reads; none stands for a read that failed. health is null only when the platform read failed.
json build_periode_opsi(const std::optional<json>& opsi, const std::optional<json>& periods,
                        const std::optional<json>& pmm);

// GET /api/periode/opsi?skpId=: {"ok": true, opsi, existingCount, health}; failed reads are not
// reported (their part is empty).
http::Reply handle_periode_opsi(const SkpContext& ctx, const http::Request& req);
// POST /api/periode/tambah {skpId, periodeId}: POST /api/skp/{skp}/penilaian {"id": null,
// "periode": the period id of periodeId}; {"ok": true, "data"}.
http::Reply handle_periode_tambah(const SkpContext& ctx, const http::Request& req);
// POST /api/periode/clear-duplikat {skpId}: POST /api/skp/{skp}/clear_penilaian_duplikat {}.
http::Reply handle_periode_clear_duplikat(const SkpContext& ctx, const http::Request& req);

}  // namespace sembrani::skp
