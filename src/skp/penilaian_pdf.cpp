/*
 * Turns one assessment period into PDF bytes in three steps: queue the document, poll its job
 * until it is ready or failed, download the file. build_penilaian_pdf holds that sequence and
 * reaches e-Kinerja through the functions of PenilaianPdfCalls, which runner_pdf_calls binds to a
 * context and a port. The job number from the first step feeds the other two. The download runs a
 * script inside the signed-in page, with the cached token as second route. Failures travel as
 * KinerjaFailure up to the handler, which turns them into the error reply.
 */
#include "skp/penilaian_pdf.h"

#include <fmt/format.h>

#include "cdp/evaluate.h"
#include "cdp/origin.h"
#include "cdp/token_cache.h"
#include "route/kit.h"
#include "skp/calls.h"
#include "skp/file_names.h"
#include "skp/read_model.h"
#include "util/crypto.h"
#include "util/text.h"

namespace sembrani::skp {

namespace {

constexpr const char* kFallbackName = "penilaian.pdf";
constexpr std::string_view kPdfMagic = "%PDF-";

// The three pieces surround two string literals, the path and the method. In the script,
// updateToken(45) renews a token with under 45 seconds left; when that fails, the present token is
// still tried. The bytes become text in slices of 0x8000 (32768) because apply passes each byte as
// one argument and engines limit their number: 70000 bytes take three slices. btoa needs such a
// text of one character per byte.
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

// No answer at all is ServiceDown without a status; an answer outside 200 to 299 is Refused and
// carries its status, so a 404 can still be read from the failure.
cdp::KinerjaResult<std::string> direct_download(cdp::CdpContext& ctx, const std::string& token,
                                                const std::string& path) {
  HttpRequest req;
  req.url = cdp::base_origin(ctx.remote) + path;
  req.headers = {{"Authorization", "Bearer " + token}};
  req.timeout = kDirectDownloadTimeout;
  auto res = ctx.client.send(req);
  if (!res) return cdp::kinerja_fail(cdp::FailureKind::ServiceDown, kDownloadFailed);
  if (res->status < 200 || res->status > 299)
    return cdp::kinerja_fail(cdp::FailureKind::Refused, kDownloadFailed, res->status);
  return std::move(res->body);
}

// How the queue ended for this document: the file is ready (no failure), or what ends it.
struct QueueVerdict {
  // Empty means ready. A wait that ran out yields no QueueVerdict at all, so the two outcomes stay
  // apart.
  std::optional<cdp::KinerjaFailure> failure;
};

}  // namespace

// dump_compact writes each argument as a JSON string with quotes and backslashes escaped, so a
// path holding a quote still stays one literal in the script.
std::string page_download_script(std::string_view path, std::string_view method) {
  return std::string(kScriptHead) + dump_compact(json(std::string(path))) + kScriptMethod +
         dump_compact(json(std::string(method))) + kScriptTail;
}

cdp::KinerjaResult<std::string> download_kinerja_file(cdp::CdpContext& ctx, std::int64_t port,
                                                      const std::string& path) {
  auto page = cdp::cdp_evaluate(ctx, port, page_download_script(path, "GET"));
  if (!page) {
    // A download is a read: when the page could not do it, the cached token may.
    auto token = cdp::token_cache_get(ctx.tokens, port, ctx.clock);
    if (!token) return std::unexpected(page.error());
    return direct_download(ctx, token->access_token, path);
  }
  // An HTTP refusal inside the page still makes cdp_evaluate succeed, with ok false, so it ends
  // here and the cached token is not tried.
  const json* ok = member(*page, "ok");
  if (!ok || !ok->is_boolean() || !ok->get<bool>())
    return cdp::kinerja_fail(cdp::FailureKind::Refused, kDownloadFailed);
  auto bytes = crypto::base64_decode(text_of(*page, "base64").value_or(""));
  if (!bytes) return cdp::kinerja_fail(cdp::FailureKind::Refused, kFileCorrupt);
  return std::move(*bytes);
}

// The functions hold ctx by reference and port by value, so ctx must outlive the returned object.
PenilaianPdfCalls runner_pdf_calls(cdp::CdpContext& ctx, std::int64_t port) {
  return {
      [&ctx, port](std::string_view skp_id, std::string_view periode, const json& payload) {
        return queue_penilaian_pdf(ctx, port, skp_id, periode, payload);
      },
      [&ctx, port](const std::string& job) { return penilaian_pdf_status(ctx, port, job); },
      [&ctx, port](const std::string& job) {
        return download_kinerja_file(ctx, port, penilaian_pdf_file_path(ctx, job));
      },
  };
}

cdp::KinerjaResult<std::string> build_penilaian_pdf(const PenilaianPdfCalls& calls,
                                                    const PenilaianPdfRequest& request,
                                                    const Clock& clock, const Sleeper& sleeper,
                                                    QueueWait wait) {
  const json payload = {{"skp_id", request.skp_id},
                        {"periode", request.periode},
                        {"tanggal_pegawai", request.signature.tanggal},
                        {"lokasi", request.signature.lokasi}};
  auto queued = calls.queue(request.skp_id, request.periode, payload);
  if (!queued) return std::unexpected(queued.error());
  auto job = server_job_number(*queued);
  if (!job) return cdp::kinerja_fail(cdp::FailureKind::Refused, kPdfNoJobNumber);

  // An empty optional keeps the wait going, so a status that is absent or neither "ready" nor
  // "failed" means still in the queue; a QueueVerdict ends it.
  auto verdict =
      wait_for_server_job<QueueVerdict>(clock, sleeper, wait, [&]() -> std::optional<QueueVerdict> {
        auto read = calls.status(*job);
        if (!read) return QueueVerdict{read.error()};
        auto status = text_of(*read, "status");
        if (status == "ready") return QueueVerdict{};
        if (status == "failed")
          return QueueVerdict{cdp::KinerjaFailure{cdp::FailureKind::Refused, std::nullopt,
                                                  text_of(*read, "error").value_or(kPdfFailed)}};
        return std::nullopt;
      });
  if (!verdict) return cdp::kinerja_fail(cdp::FailureKind::ServiceDown, kPdfQueueTimeout);
  if (verdict->failure) return std::unexpected(std::move(*verdict->failure));

  auto file = calls.download(*job);
  if (!file) return std::unexpected(file.error());
  if (!file->starts_with(kPdfMagic))
    return cdp::kinerja_fail(cdp::FailureKind::Refused, kFileCorrupt);
  return std::move(*file);
}

// A period id abcdefghij gives penilaian_abcdefgh.pdf.
std::string penilaian_pdf_name(std::string_view periode) {
  return sanitize_file_name("penilaian_" + take_chars(extract_periode_id(periode), 8) + ".pdf",
                            kFallbackName);
}

http::Reply handle_print_penilaian_pdf(const SkpContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  PenilaianPdfRequest request{
      route::body_text(body, "skpId"), route::body_text(body, "periode"),
      employee_signature(body, in->account.default_lokasi, utc_date(ctx.clock.wall()))};
  auto file = build_penilaian_pdf(runner_pdf_calls(ctx.cdp, in->account.cdp_port), request,
                                  ctx.clock, ctx.sleeper);
  if (!file) return route::kinerja_error(file.error());
  http::Reply reply =
      http::attachment(std::move(*file), "application/pdf", penilaian_pdf_name(request.periode));
  reply.header("X-Content-Type-Options", "nosniff");
  return reply;
}

}  // namespace sembrani::skp
