#include "cdp/failure.h"

namespace sembrani::cdp {

int failure_status(const KinerjaFailure&) {
  // A request refused before it was sent is still a failure of the call, as the page reads it:
  // the same status and envelope as the service's own refusal.
  return 502;
}

}  // namespace sembrani::cdp
