// What the planners' jobs share: the note on a write that may have been carried out.
#pragma once

#include <string>

#include "cdp/failure.h"

namespace sembrani::planners {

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
