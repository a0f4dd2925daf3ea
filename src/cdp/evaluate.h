// DevTools evaluation: runs one expression in the account's signed-in e-Kinerja tab and gives its
// JSON value, or one Indonesian message saying what the user should do. Each call opens its own
// DevTools connection and closes it; nothing is shared between calls, no lock is taken.
#pragma once

#include <cstdint>
#include <string_view>

#include "cdp/context.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::cdp {

Result<json> cdp_evaluate(CdpContext& ctx, std::int64_t port, std::string_view expression);

}  // namespace sembrani::cdp
