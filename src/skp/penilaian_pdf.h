// The assessment (penilaian) document of one period as the PDF that e-Kinerja renders in its
// server-side queue: queue it, poll the queue inside the request (on the program's clock and
// sleeper, at most the queue's deadline), then download the file's bytes through the signed-in
// page (the runner delivers JSON only), or directly with the cached token when the page cannot
// be reached. Only bytes that are a PDF are answered, as application/pdf: anything else (an
// empty file, a web page) would be a failed download shown as a success, and a page answered
// with its own type would render in the local origin.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "http/reply.h"
#include "http/request.h"
#include "skp/context.h"
#include "skp/print_pages.h"
#include "skp/server_jobs.h"
#include "util/json.h"
#include "util/time.h"

namespace sembrani::skp {

inline constexpr const char* kPdfNoJobNumber = "Server BKN tidak mengembalikan nomor antrean PDF.";
inline constexpr const char* kPdfQueueTimeout =
    "Antrean PDF BKN terlalu lama (45 detik). Coba gunakan tombol Cetak HTML atau ulangi sebentar "
    "lagi.";
inline constexpr const char* kPdfFailed = "Server BKN gagal membuat PDF penilaian.";
inline constexpr const char* kDownloadFailed =
    "Gagal mengunduh file PDF dari server e-Kinerja BKN.";
inline constexpr const char* kFileCorrupt = "File unduhan rusak.";
inline constexpr auto kDirectDownloadTimeout = std::chrono::seconds(30);

// The expression that fetches `path` with `method` in the signed-in page and gives
// {ok, status, contentType, base64 | text}.
std::string page_download_script(std::string_view path, std::string_view method);

// The file at the API path (already resolved): through the page, else directly with the cached
// token. Any failure answers 502: kDownloadFailed, kFileCorrupt, or the page's own failure when
// no token was cached.
cdp::KinerjaResult<std::string> download_kinerja_file(cdp::CdpContext& ctx, std::int64_t port,
                                                      const std::string& path);

// The document asked for: its SKP, its period key, the employee's signature.
struct PenilaianPdfRequest {
  std::string skp_id;
  std::string periode;
  Signature signature;
};

// The three e-Kinerja steps of the document: queue it (SKP, period key, payload), read the
// queue's status of a job number, fetch the file of a job number.
struct PenilaianPdfCalls {
  std::function<cdp::KinerjaResult<json>(std::string_view skp_id, std::string_view periode,
                                         const json& payload)>
      queue;
  std::function<cdp::KinerjaResult<json>(const std::string& job)> status;
  std::function<cdp::KinerjaResult<std::string>(const std::string& job)> download;
};
// The program's: the calls of skp/calls.h and download_kinerja_file on this DevTools port.
PenilaianPdfCalls runner_pdf_calls(cdp::CdpContext& ctx, std::int64_t port);

// The PDF's bytes: queued, waited for on the clock and sleeper (a status "ready" ends the wait, a
// status "failed" or a failed status read ends the document), then fetched; bytes that do not
// begin with "%PDF-" are no PDF. Failures carry the messages of this header (the queue's own
// `error` text for "failed"), kind Refused, or ServiceDown for a queue that never got ready.
cdp::KinerjaResult<std::string> build_penilaian_pdf(const PenilaianPdfCalls& calls,
                                                    const PenilaianPdfRequest& request,
                                                    const Clock& clock, const Sleeper& sleeper,
                                                    QueueWait wait = {});

// The download's name: "penilaian_{period id, 8 characters}.pdf", sanitised.
std::string penilaian_pdf_name(std::string_view periode);

// POST /api/print/penilaian-pdf {skpId, periode, tanggal_pegawai | tanggal, lokasi |
// lokasi_pegawai}: the PDF as an attachment (application/pdf, nosniff), or the error envelope.
http::Reply handle_print_penilaian_pdf(const SkpContext& ctx, const http::Request& req);

}  // namespace sembrani::skp
