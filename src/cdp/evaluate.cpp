#include "cdp/evaluate.h"

namespace sembrani::cdp {

Result<json> cdp_evaluate(CdpContext&, std::int64_t, std::string_view) {
  return fail("Jendela login e-Kinerja belum terbuka.");
}

}  // namespace sembrani::cdp
