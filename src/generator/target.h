// Targets as e-Kinerja writes them ("12 Dokumen", "12,5 %") split into number and unit, and the
// rule that proposes an indicator's or action plan's trajectory mode ("1" measured, counted up
// over the periods; "0" checklist), and the route that applies the rule to a list of items. Pure;
// safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "util/json.h"

namespace sembrani::http {
struct Request;
struct Reply;
}  // namespace sembrani::http

namespace sembrani::generator {

inline constexpr const char* kDefaultTargetNumber = "1";
inline constexpr const char* kDefaultUnit = "Dokumen";
inline constexpr size_t kUnitMaxChars = 25;  // e-Kinerja's limit on a unit

struct ParsedTarget {
  std::string number;  // digits with "." as the decimal separator
  std::string unit;    // at most kUnitMaxChars characters
  bool operator==(const ParsedTarget&) const = default;
};

// Blank -> ("1", "Dokumen"); no leading number -> ("1", the text cut to 25 characters); else the
// leading number (at most one separator, "," written as ".", trailing "." dropped) and the rest,
// trimmed and cut, "Dokumen" when nothing is left. "1.000.000 rupiah" gives ("1.000",
// ".000 rupiah"): a second separator ends the number.
ParsedTarget parse_target_with_unit(std::string_view target);

// {"is_trajectory": "0" or "1", "reason": text}.
json recommend_trajectory_mode(std::string_view target, std::string_view unit,
                               std::string_view context);

// POST /api/ai/recommend-trajectory: {"items": [...]} -> one advice per item key. Needs no
// account and calls no outside service; it never fails on its own.
http::Reply handle_recommend_trajectory(const http::Request& req);

}  // namespace sembrani::generator
