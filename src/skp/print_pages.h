// The official print pages that e-Kinerja renders itself (the annual SKP document and the
// evaluation document of one period), wrapped for a browser window of their own: a base element
// keeps the page's relative links on the e-Kinerja origin, and a print bar sits on top.
//
// The service's HTML never runs in the local origin, where its scripts could call this API in
// the user's name. The routes answer the wrapped page as data and keep a copy under a random
// preview id; the page opens GET /api/print/preview?id= in a new window, whose reply carries a
// Content-Security-Policy with `sandbox` (scripts and printing allowed, no allow-same-origin: the
// document gets an opaque origin) and a source list that names the e-Kinerja origin and https
// only, so no request of the page reaches the local server. Previews live in memory for
// kPreviewLifetime, at most kPreviewCap of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cdp/context.h"
#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"
#include "util/guarded.h"
#include "util/json.h"
#include "util/time.h"

namespace sembrani::skp {

inline constexpr const char* kPreviewNotFound =
    "Pratinjau cetak tidak ditemukan atau sudah kedaluwarsa. Silakan buat ulang pratinjau.";
inline constexpr auto kPreviewLifetime = std::chrono::minutes(30);
inline constexpr std::size_t kPreviewCap = 16;
inline constexpr const char* kPreviewPath = "/api/print/preview";

struct PrintPreview {
  std::string html;
  std::string origin;  // the e-Kinerja origin the page's base element names
  MonoTime created;
};

// Preview id -> preview: the feature's own state, one for the program's life, reached only
// through PrintContext and keep_print_preview.
struct PrintPreviews {
  std::map<std::string, PrintPreview> entries;
};

// What the print routes work with: the accounts, the e-Kinerja road (its origin names the
// pages' base), the clock of the signature's date and of the previews' lifetime, the previews.
struct PrintContext {
  db::Storage& storage;
  cdp::CdpContext& cdp;
  const Clock& clock;
  Guarded<PrintPreviews>& previews;
};

// A copy of the text in which every occurrence of the character is replaced by the replacement.
std::string replace_char(std::string_view text, char c, std::string_view replacement);

// The page with its base element (unless it has one) and the print bar; a page that is empty or
// only white space comes back unchanged. origin: the e-Kinerja origin (no trailing "/").
std::string print_page_wrapper(std::string_view page, std::string_view title,
                               std::string_view origin);

// The employee's signature on a printed document (the SKP document, the assessment PDF): the
// date is `tanggal_pegawai`, else `tanggal`, used as given when the member taken is a text, else
// today; the place is `lokasi`, else `lokasi_pegawai`, trimmed, where a blank `lokasi` gives way
// to the account's default place first.
struct Signature {
  std::string tanggal;
  std::string lokasi;
};
Signature employee_signature(const json& body, std::string_view default_lokasi,
                             const std::string& today);

// The Content-Security-Policy of a preview of a page based on that origin.
std::string print_preview_policy(std::string_view origin);

// Keeps the preview and gives its id (none when no random id could be drawn); drops expired
// previews and, beyond kPreviewCap, the oldest.
std::optional<std::string> keep_print_preview(Guarded<PrintPreviews>& previews, const Clock& clock,
                                              std::string html, std::string origin);

// POST /api/print/skp-html {skpId, tanggal_pegawai | tanggal, lokasi | lokasi_pegawai,
// anchor_atasan, anchor_pegawai}: {"ok": true, html, title, previewUrl (null for an empty
// page)}.
http::Reply handle_print_skp_html(const PrintContext& ctx, const http::Request& req);
// POST /api/print/evaluasi-html {skpId, periode, tanggal_pegawai | tanggal, tanggal_atasan,
// lokasi_pegawai | lokasi, lokasi_atasan}: as above.
http::Reply handle_print_evaluasi_html(const PrintContext& ctx, const http::Request& req);
// GET /api/print/preview?id=: the kept page as text/html under the sandboxing policy, or 404.
http::Reply handle_print_preview(const PrintContext& ctx, const http::Request& req);

}  // namespace sembrani::skp
