// Adding, editing and deleting one action plan on e-Kinerja, and the write payload that every
// caller (the routes here, the quarter clone) sends. The delete call itself is
// delete_rencana_aksi (renaksi/calls.h), shared with the undo job.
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

inline constexpr const char* kRenaksiIdRequired = "ID rencana aksi wajib diisi.";
inline constexpr std::size_t kSatuanRenaksiMax = 25;

// The payload built fresh from an item in the service's key names: add form (id null, mode
// "add") without an id, edit form with it.
json renaksi_payload(const json& item, const std::optional<std::string>& edit_id);

// POST /api/skp/{skp}/penilaian/{periode}/rencana_aksi with the add form.
cdp::KinerjaResult<json> add_rencana_aksi(cdp::CdpContext& ctx, std::int64_t port,
                                          std::string_view skp_id, std::string_view periode,
                                          const json& item);
// PUT .../rencana_aksi/{id} with the edit form. An empty id is refused before any request: the
// request would otherwise address the collection.
cdp::KinerjaResult<json> update_rencana_aksi(cdp::CdpContext& ctx, std::int64_t port,
                                             std::string_view skp_id, std::string_view periode,
                                             std::string_view renaksi_id, const json& item);

// POST /api/rencana-aksi {skpId, periode, item}.
http::Reply handle_rencana_aksi_post(const RenaksiContext& ctx, const http::Request& req);
// PUT /api/rencana-aksi {skpId, periode, id, item}.
http::Reply handle_rencana_aksi_put(const RenaksiContext& ctx, const http::Request& req);
// DELETE /api/rencana-aksi {skpId, periode, id}; an empty id is refused before anything is sent
// (502, as a failed call).
http::Reply handle_rencana_aksi_delete(const RenaksiContext& ctx, const http::Request& req);

}  // namespace sembrani::renaksi
