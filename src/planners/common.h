// Small readers the planners share: the id of a record e-Kinerja has just created, and the
// current UTC year.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cdp/failure.h"
#include "daily/push.h"
#include "jobs/jobs.h"
#include "util/json.h"
#include "util/result.h"
#include "util/time.h"

namespace sembrani::planners {

// The id as the jobs record it for undo: a non-empty text as it is, a whole number as its
// decimal text (the service answers either); anything else, the empty text included, is no id
// (a later path with it would address the collection instead of the record).
inline std::optional<std::string> created_id_text(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_string())
    return v->get_ref<const std::string&>().empty() ? std::nullopt
                                                    : std::optional(v->get<std::string>());
  if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  return std::nullopt;
}

// Said of a write whose request may have been carried out although no answer came back (the
// page's connection broke after sending): the record may exist outside the batch, and sending
// it again could duplicate it.
inline constexpr const char* kMayExist =
    "Data ini mungkin sudah tersimpan di e-Kinerja: periksa sebelum mengirim ulang.";

// The failure's message, with kMayExist when the request may have been carried out.
inline std::string failure_text(const cdp::KinerjaFailure& failure) {
  if (failure.kind != cdp::FailureKind::MaybeSent) return failure.message;
  return failure.message + " " + kMayExist;
}

}  // namespace sembrani::planners
