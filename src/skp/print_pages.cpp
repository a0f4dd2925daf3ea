/*
 * Fetches the service's print pages, makes them printable outside the service and keeps them for a
 * short time as previews. Both HTML handlers build a payload from the body and the account's
 * defaults, fetch the page and end in print_reply, which wraps it and stores it under a random id.
 * handle_print_preview later looks that id up and serves the page under a restrictive policy. The
 * Guarded map of previews is the state they share: keep_print_preview adds to it and drops entries
 * by age and number, and the preview route reads it under the same guard.
 */
#include "skp/print_pages.h"

#include <fmt/format.h>

#include <vector>

#include "cdp/origin.h"
#include "route/kit.h"
#include "skp/calls.h"
#include "skp/read_model.h"
#include "util/crypto.h"
#include "util/text.h"

namespace sembrani::skp {

namespace {

// One fixed fragment: no line breaks, no white space between its elements but the blank after
// the strong element. Printing hides it.
constexpr const char* kPrintBar =
    R"~(<style>@media print{.sb-print-bar{display:none!important;}}</style>)~"
    R"~(<div class="sb-print-bar" style="position:sticky;top:0;z-index:9999;background:#1e3a8a;)~"
    R"~(color:#fff;padding:10px 16px;font-family:Inter,system-ui,sans-serif;font-size:13px;)~"
    R"~(display:flex;align-items:center;justify-content:space-between;gap:12px;)~"
    R"~(box-shadow:0 2px 10px rgba(0,0,0,.18);">)~"
    R"~(<div><strong>Sembrani · Pratinjau Cetak Resmi BKN</strong> )~"
    R"~(<span style="opacity:.85;margin-left:8px;">)~"
    R"~(Pilih Tujuan: Simpan sebagai PDF &amp; matikan Header/Footer</span></div>)~"
    R"~(<div style="display:flex;gap:8px;">)~"
    R"~(<button onclick="window.print()" style="background:#fff;color:#1e3a8a;border:none;)~"
    R"~(border-radius:5px;padding:6px 14px;font-weight:700;cursor:pointer;">)~"
    R"~(Print / Simpan PDF</button>)~"
    R"~(<button onclick="window.close()" style="background:rgba(255,255,255,.15);color:#fff;)~"
    R"~(border:1px solid rgba(255,255,255,.35);border-radius:5px;padding:6px 12px;)~"
    R"~(cursor:pointer;">Tutup</button></div></div>)~";

// With this element the page's relative links, styles and images resolve against the service's
// origin instead of the address the page is shown from.
constexpr const char* kBaseTemplate = R"(<base href="{}/">)";
constexpr const char* kDocumentTemplate =
    R"(<!doctype html><html><head><meta charset="utf-8"><title>{}</title>)"
    R"(<base href="{}/"></head><body>{}</body></html>)";

// The ampersand first, so that the entities inserted after it are not escaped again. The
// apostrophe stays: the title only ever lands in element text.
std::string escape_title(std::string_view title) {
  std::string t = replace_char(title, '&', "&amp;");
  t = replace_char(t, '<', "&lt;");
  t = replace_char(t, '>', "&gt;");
  return replace_char(t, '"', "&quot;");
}

struct PrintPage {
  std::string page;
  std::optional<std::string> title;
};

// The service's data: the page as a text, or {html | raw, title}; anything else is empty.
PrintPage print_page_of(const json& data) {
  if (data.is_string()) return {data.get<std::string>(), std::nullopt};
  PrintPage out;
  if (!data.is_object()) return out;
  auto html = text_of(data, "html");
  // An html text wins even when it is empty; raw is read when there is no html text.
  out.page = html ? *html : text_of(data, "raw").value_or("");
  out.title = text_of(data, "title");
  return out;
}

// The member the first key names when it is present, else the second; either may be absent.
const json* first_present(const json& body, std::string_view first, std::string_view second) {
  // Presence decides, not type: with {"tanggal_pegawai": 5, "tanggal": "2030-01-02"} the 5 is
  // chosen, and date_or then gives today.
  const json* v = member(body, first);
  return v ? v : member(body, second);
}

std::string date_or(const json* value, const std::string& today) {
  return value && value->is_string() ? value->get<std::string>() : today;
}

std::string place_of(const json* value) {
  return value && value->is_string() ? trim(value->get<std::string>()) : std::string();
}

bool blank_text(const json& body, std::string_view key) {
  return trim(text_of(body, key).value_or("")).empty();
}

// The preview is optional: for a blank page, or when no id could be made, previewUrl is null and
// the reply is still a success. keep_print_preview gets its own copy of html, so the original can
// be moved into the reply afterwards.
http::Reply print_reply(const PrintContext& ctx, const cdp::KinerjaResult<json>& data,
                        const std::string& fallback_title) {
  if (!data) return route::kinerja_error(data.error());
  PrintPage page = print_page_of(*data);
  std::string title = page.title.value_or(fallback_title);
  std::string origin = cdp::base_origin(ctx.cdp.remote);
  std::string html = print_page_wrapper(page.page, title, origin);
  json preview_url = nullptr;
  if (!trim(html).empty()) {
    if (auto id = keep_print_preview(ctx.previews, ctx.clock, html, origin))
      preview_url = std::string(kPreviewPath) + "?id=" + *id;
  }
  return http::json_ok({{"html", std::move(html)}, {"title", title}, {"previewUrl", preview_url}});
}

}  // namespace

// One pass over the input, so inserted text is not looked at again: "a&b" with "&amp;" gives
// "a&amp;b".
std::string replace_char(std::string_view text, char c, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == c)
      out += replacement;
    else
      out += ch;
  }
  return out;
}

// A blank page comes back unchanged, without the bar, which is how print_reply can tell that there
// is nothing to preview. Otherwise the page gets a base element, unless it has one, and then the
// bar.
std::string print_page_wrapper(std::string_view page, std::string_view title,
                               std::string_view origin) {
  if (trim(page).empty()) return std::string(page);
  std::string out(page);
  // ASCII lower-casing keeps every byte where it was, so positions found in it hold in `out`.
  std::string lower = ascii_lower(out);
  if (lower.find("<base ") == std::string::npos) {
    if (std::size_t head = lower.find("<head"); head != std::string::npos) {
      // The base goes directly after the opening head tag, ahead of the page's own links, because
      // it has to come before the elements whose addresses it governs.
      if (std::size_t end = lower.find('>', head); end != std::string::npos)
        out.insert(end + 1, fmt::format(kBaseTemplate, origin));
    } else {
      // A page without a head is taken as a fragment: "<p>x</p>" becomes the body of a new
      // document.
      out = fmt::format(kDocumentTemplate, escape_title(title), origin, out);
    }
    // The insertion moved the later bytes, so positions must be searched in a fresh lower-case
    // copy.
    lower = ascii_lower(out);
  }
  std::size_t body = lower.find("<body");
  // Not finding the body tag carries npos on into end, so one test covers a missing tag and an
  // unclosed one; the bar then goes to the very front.
  std::size_t end = body == std::string::npos ? body : lower.find('>', body);
  if (end != std::string::npos)
    out.insert(end + 1, kPrintBar);
  else
    out.insert(0, kPrintBar);
  return out;
}

Signature employee_signature(const json& body, std::string_view default_lokasi,
                             const std::string& today) {
  const json* lokasi = member(body, "lokasi");
  Signature s;
  s.tanggal = date_or(first_present(body, "tanggal_pegawai", "tanggal"), today);
  // The account's place is used as soon as lokasi is blank, ahead of lokasi_pegawai. With no
  // default, a lokasi that is present is taken, and lokasi_pegawai counts when lokasi is absent.
  if (blank_text(body, "lokasi") && !default_lokasi.empty())
    s.lokasi = trim(default_lokasi);
  else
    s.lokasi = place_of(lokasi ? lokasi : member(body, "lokasi_pegawai"));
  return s;
}

// form-action has its own entry because default-src does not govern where forms are sent.
std::string print_preview_policy(std::string_view origin) {
  // No allow-same-origin: the page's scripts run in an opaque origin. The source list leaves out
  // the local server (plain http on loopback), so fetches, forms, images and frames of the page
  // cannot reach it; the print bar's inline handlers and window.print() keep working.
  return fmt::format(
      "sandbox allow-scripts allow-modals; default-src {} https: data: blob: 'unsafe-inline' "
      "'unsafe-eval'; form-action 'none'",
      origin);
}

// The id is 16 random bytes written as 32 hex characters; if they cannot be had, nothing is
// stored. Expired entries go first, so that live ones are not evicted while stale ones take up
// room.
std::optional<std::string> keep_print_preview(Guarded<PrintPreviews>& previews, const Clock& clock,
                                              std::string html, std::string origin) {
  auto bytes = crypto::random_bytes(16);
  if (!bytes) return std::nullopt;
  std::string id = crypto::hex_encode(*bytes);
  MonoTime now = clock.mono();
  previews.with([&](PrintPreviews& p) {
    std::erase_if(p.entries,
                  [&](const auto& e) { return now - e.second.created >= kPreviewLifetime; });
    // Evicts down to one below the cap before inserting, so the new entry brings the map to
    // kPreviewCap at most.
    while (p.entries.size() >= kPreviewCap) {
      auto oldest = p.entries.begin();
      for (auto it = p.entries.begin(); it != p.entries.end(); ++it)
        if (it->second.created < oldest->second.created) oldest = it;
      p.entries.erase(oldest);
    }
    p.entries[id] = PrintPreview{std::move(html), std::move(origin), now};
  });
  return id;
}

http::Reply handle_print_skp_html(const PrintContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  std::string skp_id = route::body_text(body, "skpId");
  Signature signature =
      employee_signature(body, account.default_lokasi, utc_date(ctx.clock.wall()));
  const json payload = {{"id", skp_id},
                        {"tanggal_pegawai", signature.tanggal},
                        {"lokasi", signature.lokasi},
                        {"anchor_atasan", copy_or_null(body, "anchor_atasan")},
                        {"anchor_pegawai", copy_or_null(body, "anchor_pegawai")}};
  auto data = fetch_skp_print_page(ctx.cdp, account.cdp_port, skp_id, payload);
  return print_reply(ctx, data, "SKP_" + take_chars(skp_id, 8));
}

http::Reply handle_print_evaluasi_html(const PrintContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const db::Account& account = in->account;
  // A body of another type becomes an empty object, because the assignments below by key would
  // throw on an array or a text.
  json body = in->input.is_object() ? std::move(in->input) : json::object();

  std::string skp_id = route::body_text(body, "skpId");
  std::string periode = route::body_text(body, "periode");
  // The account's place stands for both signatures, the superior's included.
  if (blank_text(body, "lokasi_pegawai") && !account.default_lokasi.empty()) {
    // Written into the body before the places are read below, so the default also replaces a
    // lokasi_atasan that was sent and goes ahead of lokasi.
    body["lokasi_pegawai"] = account.default_lokasi;
    body["lokasi_atasan"] = account.default_lokasi;
  }
  const std::string today = utc_date(ctx.clock.wall());
  std::string tanggal = date_or(first_present(body, "tanggal_pegawai", "tanggal"), today);
  std::string lokasi = place_of(first_present(body, "lokasi_pegawai", "lokasi"));
  auto atasan_date = text_of(body, "tanggal_atasan");
  auto atasan_place = text_of(body, "lokasi_atasan");
  // The superior's date and place fall back to the employee's, each on its own.
  const json payload = {{"skp_id", skp_id},
                        {"periode", periode},
                        {"tanggal_pegawai", tanggal},
                        {"lokasi_pegawai", lokasi},
                        {"tanggal_atasan", atasan_date.value_or(tanggal)},
                        {"lokasi_atasan", atasan_place ? trim(*atasan_place) : lokasi}};
  auto data = fetch_evaluasi_print_page(ctx.cdp, account.cdp_port, skp_id, periode, payload);
  return print_reply(ctx, data, "Evaluasi_" + take_chars(extract_periode_id(periode), 8));
}

http::Reply handle_print_preview(const PrintContext& ctx, const http::Request& req) {
  auto query = http::read_query(req);
  if (!query) return std::move(query).error();
  std::string id = (*query)["id"];
  MonoTime now = ctx.clock.mono();
  // Returns a copy, so the reply is built without holding the guard. The entry stays, so a reload
  // works until its age reaches kPreviewLifetime; the age is tested here too because the sweep
  // runs just when a preview is added.
  auto preview = ctx.previews.with([&](PrintPreviews& p) -> std::optional<PrintPreview> {
    auto it = p.entries.find(id);
    if (it == p.entries.end()) return std::nullopt;
    if (now - it->second.created >= kPreviewLifetime) {
      p.entries.erase(it);
      return std::nullopt;
    }
    return it->second;
  });
  if (!preview) return http::json_error_text(404, kPreviewNotFound);
  http::Reply r;
  r.content_type = "text/html; charset=utf-8";
  r.body = std::move(preview->html);
  r.header("Content-Security-Policy", print_preview_policy(preview->origin));
  r.header("X-Content-Type-Options", "nosniff");
  // The preview id is in the URL: requests of the page must not carry it to other servers.
  r.header("Referrer-Policy", "no-referrer");
  r.header("Cache-Control", "no-store");
  return r;
}

}  // namespace sembrani::skp
