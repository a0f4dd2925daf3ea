#include "skp/penilaian_pdf.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "cdp/evaluate.h"
#include "cdp/origin.h"
#include "cdp/runner.h"
#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "skp/file_names.h"
#include "skp/print_pages.h"
#include "skp/read_model.h"
#include "skp/replies.h"
#include "skp/server_jobs.h"
#include "util/crypto.h"
#include "util/text.h"

namespace sembrani::skp {

using cdp::encode_path_component;

namespace {

constexpr const char* kFallbackName = "penilaian.pdf";
constexpr std::string_view kPdfMagic = "%PDF-";

constexpr const char* kScriptHead = R"JS((async () => {
  const path = )JS";
constexpr const char* kScriptMethod = R"JS(;
  const method = )JS";
constexpr const char* kScriptTail = R"JS(;
  const kc = document.getElementById('app')?.__vue_app__?.config?.globalProperties?.$keycloak;
  if (!kc || !kc.authenticated) return { ok: false, status: 401, text: 'Belum login' };
  try { await kc.updateToken(45); } catch (_) {}
  const r = await fetch(path, {
    method,
    headers: { Authorization: 'Bearer ' + kc.token },
    credentials: 'include',
  });
  const contentType = r.headers.get('content-type') || 'application/octet-stream';
  if (!r.ok) return { ok: false, status: r.status, contentType, text: '' };
  const bytes = new Uint8Array(await r.arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return { ok: true, status: r.status, contentType, base64: btoa(binary) };
})())JS";

// How the queue ended for this request: the file is ready (no failure), or the reply that ends it.
struct QueueVerdict {
  std::optional<http::Reply> failure;
};

std::expected<std::string, http::Reply> direct_download(cdp::CdpContext& ctx,
                                                        const std::string& token,
                                                        const std::string& path) {
  HttpRequest req;
  req.url = cdp::base_origin(ctx.remote) + path;
  req.headers = {{"Authorization", "Bearer " + token}};
  req.timeout = kDirectDownloadTimeout;
  auto res = ctx.client.send(req);
  if (!res || res->status < 200 || res->status > 299)
    return std::unexpected(http::json_error_text(502, kDownloadFailed));
  return std::move(res->body);
}

}  // namespace

std::string page_download_script(std::string_view path, std::string_view method) {
  return std::string(kScriptHead) + dump_compact(json(std::string(path))) + kScriptMethod +
         dump_compact(json(std::string(method))) + kScriptTail;
}

std::expected<std::string, http::Reply> download_kinerja_file(cdp::CdpContext& ctx,
                                                              std::int64_t port,
                                                              const std::string& path) {
  auto page = cdp::cdp_evaluate(ctx, port, page_download_script(path, "GET"));
  if (!page) {
    // A download is a read: when the page could not do it, the cached token may.
    auto token = cdp::token_cache_get(ctx.tokens, port, ctx.clock);
    if (!token) return std::unexpected(http::json_error(502, page.error().message));
    return direct_download(ctx, token->access_token, path);
  }
  const json* ok = member(*page, "ok");
  if (!ok || !ok->is_boolean() || !ok->get<bool>())
    return std::unexpected(http::json_error_text(502, kDownloadFailed));
  auto bytes = crypto::base64_decode(text_of(*page, "base64").value_or(""));
  if (!bytes) return std::unexpected(http::json_error_text(502, kFileCorrupt));
  return std::move(*bytes);
}

http::Reply handle_print_penilaian_pdf(app::AppState& app, const http::Request& req) {
  auto read = http::read_json_body(req);
  if (!read) return std::move(read).error();
  const json& request = *read;
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  std::string skp_id = body_text(request, "skpId");
  std::string periode = body_text(request, "periode");
  Signature signature =
      employee_signature(request, account->default_lokasi, utc_date(app.clock.wall()));
  const json payload = {{"skp_id", skp_id},
                        {"periode", periode},
                        {"tanggal_pegawai", signature.tanggal},
                        {"lokasi", signature.lokasi}};

  cdp::CdpContext& ctx = app.cdp;
  const std::int64_t port = account->cdp_port;
  auto queued = cdp::run_kinerja_request(
      ctx, "POST",
      fmt::format("/api/skp/{}/penilaian/{}/cetak", encode_path_component(skp_id),
                  encode_path_component(periode)),
      port, &payload);
  if (!queued) return kinerja_error(queued.error());
  auto job = server_job_number(*queued);
  if (!job) return http::json_error_text(502, kPdfNoJobNumber);

  const std::string status_path =
      fmt::format("/api/skp/cetak_status/{}", encode_path_component(*job));
  auto verdict = wait_for_server_job<QueueVerdict>(
      app.clock, app.sleeper, QueueWait{}, [&]() -> std::optional<QueueVerdict> {
        auto read = cdp::run_kinerja_request(ctx, "GET", status_path, port);
        if (!read) return QueueVerdict{kinerja_error(read.error())};
        auto status = text_of(*read, "status");
        if (status == "ready") return QueueVerdict{};
        if (status == "failed")
          return QueueVerdict{http::json_error(502, text_of(*read, "error").value_or(kPdfFailed))};
        return std::nullopt;
      });
  if (!verdict) return http::json_error_text(502, kPdfQueueTimeout);
  if (verdict->failure) return std::move(*verdict->failure);

  std::string path = cdp::resolve_api_path(
      app.remote, fmt::format("/api/skp/cetak_download/{}", encode_path_component(*job)));
  auto file = download_kinerja_file(ctx, port, path);
  if (!file) return std::move(file).error();
  if (!file->starts_with(kPdfMagic)) return http::json_error_text(502, kFileCorrupt);

  std::string name = sanitize_file_name(
      "penilaian_" + take_chars(extract_periode_id(periode), 8) + ".pdf", kFallbackName);
  http::Reply reply = http::attachment(std::move(*file), "application/pdf", name);
  reply.header("X-Content-Type-Options", "nosniff");
  return reply;
}

}  // namespace sembrani::skp
