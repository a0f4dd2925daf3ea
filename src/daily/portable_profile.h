// The portable profile file: the active account's working setup (evidence defaults, location,
// working-hours preset, link bank, manual holidays, activity templates) exported to one JSON file
// and imported into the active account elsewhere. Never tokens, the vault or global settings.
#pragma once

#include "daily/context.h"
#include "http/reply.h"
#include "http/request.h"

namespace sembrani::daily {

inline constexpr const char* kPortableFormat = "sembrani-portable-profile";
inline constexpr const char* kFormatUnknown = "Format file cadangan tidak dikenali.";
inline constexpr const char* kSettingsMissing = "Data pengaturan kosong.";

// GET /api/profile-data/export
http::Reply handle_profile_data_export(const DailyContext& ctx, const http::Request& req);
// POST /api/profile-data/import
http::Reply handle_profile_data_import(const DailyContext& ctx, const http::Request& req);

}  // namespace sembrani::daily
