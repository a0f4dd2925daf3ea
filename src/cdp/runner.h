// The one road to the e-Kinerja REST API: a fetch inside the account's signed-in tab, or, when the
// tab cannot be reached, the same request sent directly with the account's cached access token.
// Retries where safe, unwraps the service's {success, data, message} envelope and turns every
// failure into one Indonesian message. Callers encode every id they put into the path with
// encode_path_component and never retry on their own.
#pragma once

#include <cstdint>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "util/json.h"

namespace sembrani::cdp {

// method: "GET", "POST", "PUT" or "DELETE". body: null sends no body and no Content-Type.
KinerjaResult<json> run_kinerja_request(CdpContext& ctx, std::string_view method,
                                        std::string_view path, std::int64_t port,
                                        const json* body = nullptr);

}  // namespace sembrani::cdp
