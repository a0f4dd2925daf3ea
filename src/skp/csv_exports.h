// The two CSV recaps of one SKP period that a spreadsheet opens directly: the SKP recap (one line
// per indicator) and the daily-activity list. Read fresh from e-Kinerja; built in memory as one
// text (byte-order mark, CR LF between lines, every cell quoted) and answered as an attachment.
#pragma once

#include <string>
#include <string_view>

#include "http/reply.h"
#include "http/request.h"
#include "skp/context.h"
#include "util/json.h"

namespace sembrani::skp {

// One quoted cell. A text a spreadsheet would read as a formula (it begins with "+", "-", "=",
// "@", a tab or a carriage return) gets an apostrophe in front; double quotes are doubled.
std::string csv_cell(std::string_view text);

// The files' texts from the data of the period detail and of the daily-activity read; data of
// another shape gives the header line only.
std::string skp_recap_csv(const json& detail);
std::string daily_activity_csv(const json& activities);

// GET /api/export/daily-csv?skpId=&periode=: "progress_harian_{period id, 8 characters}.csv".
http::Reply handle_export_daily_csv(const SkpContext& ctx, const http::Request& req);
// GET /api/export/skp-csv?skpId=&periode=: "skp_rekap_{period id, 8 characters}.csv".
http::Reply handle_export_skp_csv(const SkpContext& ctx, const http::Request& req);

}  // namespace sembrani::skp
