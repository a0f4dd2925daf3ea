// The assessment (penilaian) document of one period as the PDF that e-Kinerja renders in its
// server-side queue: queue it, poll the queue inside the request (on the program's clock and
// sleeper, at most the queue's deadline), then download the file's bytes through the signed-in
// page (the runner delivers JSON only), or directly with the cached token when the page cannot
// be reached. Only bytes that are a PDF are answered, as application/pdf: anything else (an
// empty file, a web page) would be a failed download shown as a success, and a page answered
// with its own type would render in the local origin.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "http/reply.h"
#include "http/request.h"

namespace sembrani::app {
struct AppState;
}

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
// token; the failure is the ready reply.
std::expected<std::string, http::Reply> download_kinerja_file(cdp::CdpContext& ctx,
                                                              std::int64_t port,
                                                              const std::string& path);

// POST /api/print/penilaian-pdf {skpId, periode, tanggal_pegawai | tanggal, lokasi |
// lokasi_pegawai}: the PDF as an attachment "penilaian_{period id, 8 characters}.pdf", or the
// error envelope.
http::Reply handle_print_penilaian_pdf(app::AppState& app, const http::Request& req);

}  // namespace sembrani::skp
