// The update routes. None of them reads a body; a failed check is reported in the status's
// "lastError", not by the status code.
#pragma once

#include "http/reply.h"
#include "http/request.h"
#include "updater/remote_config.h"
#include "updater/update_types.h"
#include "util/time.h"

namespace sembrani::updater {

inline constexpr const char* kPortableUpdate =
    "Versi portabel ini cukup diganti dengan mengunduh file terbaru dari halaman resmi. Data akun "
    "Anda di folder data/ tetap aman.";

// What the update routes work with: the updater's handle, where a verified configuration goes,
// and the clock of the check.
struct UpdaterContext {
  UpdaterHandle& updater;
  ConfigTargets targets;
  const Clock& clock;
};

// GET /api/update/status: the status JSON, without network.
http::Reply handle_update_status(const UpdaterContext& ctx, const http::Request& req);
// POST /api/update/check: runs a check; the status JSON.
http::Reply handle_update_check(const UpdaterContext& ctx, const http::Request& req);
// POST /api/update/apply: runs a check; 400 when an update is available (the portable program is
// replaced by hand), else {"ok": true, "alreadyLatest": true, "version": ...}.
http::Reply handle_update_apply(const UpdaterContext& ctx, const http::Request& req);

}  // namespace sembrani::updater
