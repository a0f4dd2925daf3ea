// SKP backup snapshots: save the active SKP's period summary for the active account, list the
// account's snapshots, download one again. A snapshot of another account reads as missing.
#pragma once

#include <string>

#include "cdp/failure.h"
#include "http/reply.h"
#include "http/request.h"
#include "skp/context.h"
#include "util/json.h"

namespace sembrani::skp {

// "skp_" + the first eight characters of the id + "_" + YYYYMMDD_HHMMSS + ".json", sanitised.
std::string snapshot_file_name(const std::string& skp_id, const std::string& stamp);

// POST /api/backup/snapshot {skpId}
http::Reply handle_backup_snapshot(const SkpContext& ctx, const http::Request& req);
// GET /api/backups
http::Reply handle_backups_list(const SkpContext& ctx, const http::Request& req);
// GET /api/backups/download?id=
http::Reply handle_backups_download(const SkpContext& ctx, const http::Request& req);

}  // namespace sembrani::skp
