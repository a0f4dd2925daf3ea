#include "cdp/runner.h"

namespace sembrani::cdp {

Result<json> run_kinerja_request(CdpContext&, std::string_view, std::string_view, std::int64_t,
                                 const json*) {
  return fail("Jendela login e-Kinerja belum terbuka.");
}

}  // namespace sembrani::cdp
