// The teacher platform (Ruang GTK): how it sees an SKP's periods, and the synchronisation of an
// SKP's assessment data through e-Kinerja's job queue. The synchronisation waits for its job
// inside the request, on the program's clock and sleeper, for at most the queue's deadline;
// a job still running then is answered 202 and left running on e-Kinerja (nothing is stored).
#pragma once

#include <cstdint>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "http/reply.h"
#include "http/request.h"
#include "skp/context.h"
#include "skp/server_jobs.h"
#include "util/json.h"
#include "util/time.h"

namespace sembrani::skp {

inline constexpr const char* kPmmNoJobNumber =
    "Server BKN tidak mengembalikan nomor antrean sinkronisasi.";
inline constexpr const char* kPmmFailed = "Sinkronisasi Ruang GTK gagal di server BKN.";
inline constexpr const char* kPmmDone = "Sinkronisasi Ruang GTK selesai.";
inline constexpr const char* kPmmStillRunning =
    "Sinkronisasi masih berjalan di server BKN. Cek ulang sebentar lagi.";

// GET /api/sinkro_pmm/penilaian/periode/{skp}: {list_periode, check_tipe_periodik,
// check_angka_periodik, tipe_periodik}.
cdp::KinerjaResult<json> fetch_pmm_periode(cdp::CdpContext& ctx, std::int64_t port,
                                           std::string_view skp_id);

// Starts the job and waits for it: {status, body} of the reply (200 done, 202 still running,
// 422 done but refused, 502 failed or no job number, or the start call's failure status).
http::Reply sync_pmm(cdp::CdpContext& ctx, std::int64_t port, std::string_view skp_id,
                     const Clock& clock, const Sleeper& sleeper, QueueWait wait = {});

// GET /api/pmm/periode?skpId=: {"ok": true, "data": the platform's period view as it came}.
http::Reply handle_pmm_periode(const SkpContext& ctx, const http::Request& req);
// POST /api/pmm/sinkro {skpId}.
http::Reply handle_pmm_sinkro(const SkpContext& ctx, const http::Request& req);

}  // namespace sembrani::skp
