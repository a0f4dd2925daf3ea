// What went wrong on the road to e-Kinerja, beside the message the user reads. Callers decide
// from the kind, never from the message text: the runner whether it may retry or go direct,
// a handler which status it answers (failure_status), a job whether a record may still exist.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace sembrani::cdp {

enum class FailureKind {
  // The request certainly never left: no tab on the service, no cached token, DevTools could
  // not be connected. Safe to try again or another way.
  NotReached,
  // The request may have reached the service and been carried out (the DevTools connection
  // ended or the answer deadline passed after the evaluate message went out). Never sent again.
  MaybeSent,
  // The service answered and refused: a non-2xx status, or an envelope whose success is false.
  Refused,
  // The service answered that the record is not there (its 404, not a web page of something in
  // front of it, or its own words for it): for a delete, the record is already gone.
  NotFound,
  // The sign-in is gone (401, or a write redirected to the sign-in page).
  SessionExpired,
  // The service is busy or failing (429, 502, 503, 504, or no answer at all from it).
  ServiceDown,
  // The caller's input cannot make a valid request (a path that would resolve elsewhere).
  InvalidInput,
};

struct KinerjaFailure {
  FailureKind kind = FailureKind::NotReached;
  std::optional<std::int64_t> status;  // the service's HTTP status, when it answered
  std::string message;                 // ready for the user, exactly as written

  bool operator==(const KinerjaFailure&) const = default;
};

template <class T>
using KinerjaResult = std::expected<T, KinerjaFailure>;

inline std::unexpected<KinerjaFailure> kinerja_fail(FailureKind kind, std::string message,
                                                    std::optional<std::int64_t> status = {}) {
  return std::unexpected<KinerjaFailure>(KinerjaFailure{kind, status, std::move(message)});
}

// Input refused before anything is sent, because the request it would make is not the one meant
// (an empty id would address the collection, a link would be kept cut or broken).
inline std::unexpected<KinerjaFailure> refuse_input(std::string message) {
  return kinerja_fail(FailureKind::InvalidInput, std::move(message));
}

// The local API's status for a failed e-Kinerja call, whatever its kind: 502, input the program
// refused before sending and a record the service says is not there included (the one place
// this is decided).
int failure_status(const KinerjaFailure& failure);

}  // namespace sembrani::cdp
