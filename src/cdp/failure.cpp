#include "cdp/failure.h"

namespace sembrani::cdp {

int failure_status(const KinerjaFailure& failure) {
  return failure.kind == FailureKind::InvalidInput ? 400 : 502;
}

}  // namespace sembrani::cdp
