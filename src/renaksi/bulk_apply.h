// One evidence link, and optionally one realisation text, applied to every target of a period in
// one request: every action plan ("renaksi"), every indicator ("indikator") or both ("auto").
// The writes are planned from the period detail and the period's action plans, then sent one
// after the other with pauses (renaksi/paced_writes.h). The evidence records it creates on
// indicators form one send-history batch, which the history can undo; nothing else is stored.
#pragma once

#include <string>
#include <vector>

#include "http/reply.h"
#include "http/request.h"
#include "renaksi/context.h"
#include "renaksi/paced_writes.h"
#include "util/json.h"

namespace sembrani::renaksi {

struct BulkApplyRequest {
  std::string skp_id;
  std::string periode;
  std::string link;  // trimmed; empty: no evidence is written
  std::string eviden_name = "bukti dukung";
  std::string realisasi;  // trimmed; empty: no realisation is written
  std::string sumber_data = "INTERNAL";
  std::string mode = "auto";  // "auto", "renaksi" or "indikator"
};
BulkApplyRequest read_bulk_apply(const json& body);

// One planned write: evidence on an action plan, evidence on an indicator, or a realisation.
struct BulkWrite {
  enum class Kind { RenaksiEviden, IndikatorEviden, Realisasi };
  Kind kind;
  std::string target;  // the plan id, or the indicator id
  json item;           // in the service's key names, as the writing calls take it
};

struct BulkPlan {
  std::vector<BulkWrite> writes;  // in the order they are sent
  std::int64_t skip = 0;          // indicators whose evidence already holds the link
};

// detail: the period detail's data; renaksi: the period's action-plan data (empty objects for
// reads that failed).
BulkPlan plan_bulk_apply(const BulkApplyRequest& request, const json& detail, const json& renaksi);

// POST /api/eviden/bulk-apply {skpId, periode, link, evidenName, realisasi, sumberData, mode}:
// {"ok": true, "results": {ok, skip, fail, errors}}.
http::Reply handle_eviden_bulk_apply(const RenaksiContext& ctx, const http::Request& req);

}  // namespace sembrani::renaksi
