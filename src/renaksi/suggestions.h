// Evidence links that could be copied into a period (those e-Kinerja suggests from other
// periods, and those of up to four other periods of the same SKP), each marked with where it
// came from and whether the period already has it; and the pull that writes the chosen ones in,
// paced, inside the request (renaksi/paced_writes.h), without a job. The evidence records it
// creates on indicators form one send-history batch, which the history can undo.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "http/reply.h"
#include "http/request.h"
#include "renaksi/context.h"
#include "util/json.h"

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

// The reads of one suggestions answer, for one SKP: its periods, the evidence detail of a period
// (by its key), and e-Kinerja's own suggestions for the chosen period.
struct SuggestionReads {
  std::function<cdp::KinerjaResult<json>()> periods;
  std::function<cdp::KinerjaResult<json>(const std::string& periode)> detail;
  std::function<cdp::KinerjaResult<json>()> bkn;
};
// The program's reads through the runner on this DevTools port.
SuggestionReads runner_suggestion_reads(cdp::CdpContext& ctx, std::int64_t port,
                                        const std::string& skp_id, const std::string& periode);

// {isModeHarian, suggestions, targets} of the chosen period: its periods, its own detail and
// e-Kinerja's suggestions are read first, in that order, then the details of up to
// kOtherPeriodsRead other periods (never the final one; a failed read counts among them).
// A failed read leaves its part out; nothing fails.
json build_eviden_suggestions(const SuggestionReads& reads, const std::string& periode);

// GET /api/eviden/saran?skpId=&periode=: {"ok": true, isModeHarian, suggestions, targets};
// failed reads are not reported.
http::Reply handle_eviden_saran(const RenaksiContext& ctx, const http::Request& req);
// POST /api/eviden/pull {skpId, periode, items}: the first kPullMaxItems items written;
// {"ok": true, "results": {ok, skip, fail, errors}}.
http::Reply handle_eviden_pull(const RenaksiContext& ctx, const http::Request& req);

}  // namespace sembrani::renaksi
