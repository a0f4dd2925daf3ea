// Supporting evidence (bukti dukung) on e-Kinerja: the link check every writer shares, the
// three writing calls with their payloads and the /api/eviden routes. Every writing call checks
// the link first and sends nothing when it is refused. The delete call is delete_eviden
// (renaksi/calls.h), shared with the undo job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "http/reply.h"
#include "http/request.h"
#include "renaksi/context.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::renaksi {

inline constexpr const char* kLinkRequired = "Link bukti dukung wajib diisi (diawali https://).";
inline constexpr const char* kLinkScheme = "Link bukti dukung wajib diawali https:// atau http://";
inline constexpr const char* kLinkTooLong =
    "Link bukti dukung terlalu panjang ({} karakter); paling banyak {} karakter.";
inline constexpr const char* kEvidenIdRequired = "ID bukti dukung wajib diisi.";
inline constexpr const char* kDefaultEvidenName = "Bukti dukung";

// The field sizes of the service, in characters: a name, a link on an action plan, a link on an
// indicator or in an edit.
inline constexpr std::size_t kEvidenNameMax = 255;
inline constexpr std::size_t kRenaksiLinkMax = 255;
inline constexpr std::size_t kIndikatorLinkMax = 600;

// Trimmed (Unicode white space); empty: no link; else it must begin with "https://" or
// "http://" exactly, or kLinkScheme.
Result<std::optional<std::string>> normalize_evidence_link(std::string_view text);

// The checked link of an item's bukti_eviden: required, of an accepted scheme and at most
// max_chars characters (a longer one would be stored cut, a different and broken link).
Result<std::string> evidence_link_for(const json& item, std::size_t max_chars);

// POST /api/skp/{skp}/penilaian/{periode}/rencana_aksi/{renaksi}/eviden {bagian, eviden,
// bukti_eviden}.
cdp::KinerjaResult<json> add_renaksi_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                            std::string_view skp_id, std::string_view periode,
                                            std::string_view renaksi_id, const json& item);
// POST /api/skp/{skp}/penilaian/{periode}/eviden with mode "add" and skp_eviden_id null.
cdp::KinerjaResult<json> add_indikator_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                              std::string_view skp_id, std::string_view periode,
                                              const json& item);
// PUT /api/skp/{skp}/penilaian/{periode}/eviden/{id} with mode "edit"; an empty id is refused.
cdp::KinerjaResult<json> update_eviden(cdp::CdpContext& ctx, std::int64_t port,
                                       std::string_view skp_id, std::string_view periode,
                                       std::string_view eviden_id, const json& item);

// GET /api/eviden?skpId=&periode=: the period detail.
http::Reply handle_eviden_get(const RenaksiContext& ctx, const http::Request& req);
// POST /api/eviden {skpId, periode, renaksiId, item}: on the plan when renaksiId is not empty,
// else on the indicator the item names.
http::Reply handle_eviden_post(const RenaksiContext& ctx, const http::Request& req);
// PUT /api/eviden {skpId, periode, id, item}.
http::Reply handle_eviden_put(const RenaksiContext& ctx, const http::Request& req);
// DELETE /api/eviden {skpId, periode, id, bagian ("individu")}; an empty id is refused.
http::Reply handle_eviden_delete(const RenaksiContext& ctx, const http::Request& req);

}  // namespace sembrani::renaksi
