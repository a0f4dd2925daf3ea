#include "cdp/pegawai.h"

#include "cdp/runner.h"

namespace sembrani::cdp {

KinerjaResult<json> fetch_profil_singkat(CdpContext& ctx, std::int64_t port) {
  return run_kinerja_request(ctx, "GET", "/api/pegawai/profil_singkat", port);
}

KinerjaResult<json> fetch_pegawai_detil(CdpContext& ctx, std::int64_t port) {
  return run_kinerja_request(ctx, "GET", "/api/pegawai/detil", port);
}

KinerjaResult<json> fetch_is_kadis(CdpContext& ctx, std::int64_t port) {
  return run_kinerja_request(ctx, "GET", "/api/pegawai/is_kadis", port);
}

}  // namespace sembrani::cdp
