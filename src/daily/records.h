// Daily activities as e-Kinerja exchanges them: reading one period's list and editing one
// activity (the body is built here from the record the page holds, member by member), with the
// clock-time normaliser of the edit. Nothing is stored locally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "daily/context.h"
#include "http/reply.h"
#include "http/request.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::daily {

inline constexpr const char* kSkpIdRequired = "skp_id wajib disertakan.";
inline constexpr const char* kPeriodeIdRequired = "periode_id wajib disertakan.";
inline constexpr const char* kActivityIdRequired = "ID kegiatan harian wajib diisi.";
inline constexpr const char* kDailyLinkTooLong =
    "Link bukti dukung terlalu panjang ({} karakter); paling banyak {} karakter.";
inline constexpr const char* kDefaultTimezone = "Asia/Jakarta";
inline constexpr std::size_t kKegiatanMax = 255;
inline constexpr std::size_t kDailyLinkMax = 255;
inline constexpr std::size_t kSatuanActivityMax = 25;

// The first "HH:MM" of a text (two ASCII digits, ":", two digits); a text of at most four bytes
// or without ":" unchanged, a text without such a time whole, anything but a text "".
std::string extract_clock_time(const json* value);

// The body of PUT /api/daily_activity/{id} from the record the page holds, or the message of the
// first check that fails (skp_id, period id, link).
Result<json> daily_update_body(std::string_view activity_id, const json& item);

// PUT /api/daily_activity/{id}; an empty id and a body that fails its checks are refused
// before any request.
cdp::KinerjaResult<json> update_daily_activity(cdp::CdpContext& ctx, std::int64_t port,
                                               std::string_view activity_id, const json& item);

// GET /api/daily?skpId=&periode=: the period's activities as e-Kinerja gives them.
http::Reply handle_daily_get(const DailyContext& ctx, const http::Request& req);
// PUT /api/daily {id, item}.
http::Reply handle_daily_put(const DailyContext& ctx, const http::Request& req);

}  // namespace sembrani::daily
