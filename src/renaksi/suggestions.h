// Evidence links that could be copied into a period (those e-Kinerja suggests from other
// periods, and those of up to four other periods of the same SKP), each marked with where it
// came from and whether the period already has it; and the pull that writes the chosen ones in,
// paced, inside the request (renaksi/paced_writes.h), without a job. The evidence records it
// creates on indicators form one send-history batch, which the history can undo.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "http/reply.h"
#include "http/request.h"
#include "util/json.h"

namespace sembrani::app {
struct AppState;
}

namespace sembrani::renaksi {

inline constexpr const char* kPullIncomplete = "Data penarikan bukti belum lengkap.";
inline constexpr std::size_t kPullMaxItems = 50;
inline constexpr std::size_t kOtherPeriodsRead = 4;

// The work state of one suggestions answer.
struct SuggestionState {
  std::set<std::string> existing;  // links of the chosen period, trimmed and lower-cased
  std::set<std::string> seen;      // "{name}|{link}", lower-cased
  json suggestions = json::array();
};

// Appends {eviden, bukti_eviden, sourcePeriode, indikator_id, bagian, exists}, unless the
// trimmed link does not begin with "https://" or "http://" (as written), or the same name and
// link were taken before. indikator_id: null when absent.
void collect_eviden_suggestions(SuggestionState& state, std::string_view name,
                                std::string_view link, std::string_view source,
                                const json* indikator_id, std::string_view bagian);

// GET /api/eviden/saran?skpId=&periode=: {"ok": true, isModeHarian, suggestions, targets};
// failed reads are not reported.
http::Reply handle_eviden_saran(app::AppState& app, const http::Request& req);
// POST /api/eviden/pull {skpId, periode, items}: the first kPullMaxItems items written;
// {"ok": true, "results": {ok, skip, fail, errors}}.
http::Reply handle_eviden_pull(app::AppState& app, const http::Request& req);

}  // namespace sembrani::renaksi
