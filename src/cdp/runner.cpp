#include "cdp/runner.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>

#include "cdp/evaluate.h"
#include "util/text.h"

namespace sembrani::cdp {

namespace {

constexpr const char* kSessionExpired =
    "Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.";
constexpr const char* kRateLimited =
    "Server e-Kinerja BKN sedang sibuk membatasi permintaan. Tunggu sebentar lalu coba lagi.";
constexpr const char* kServiceSlow =
    "Server e-Kinerja BKN sedang lambat atau gangguan sementara. Data Anda aman — silakan coba "
    "sebentar lagi.";
constexpr const char* kRefusedTemplate = "Permintaan ditolak server e-Kinerja (kode {}).";
constexpr const char* kRejectTemplate = "BKN REJECT ({}): {}";
constexpr const char* kNotAccepted = "Permintaan belum diterima server e-Kinerja BKN.";
// Only reached if the attempt loop ever ended without a verdict.
constexpr const char* kAttemptsExhausted =
    "Server e-Kinerja BKN sedang lambat atau gangguan sementara. Silakan coba lagi.";
constexpr const char* kInvalidPath = "Alamat permintaan e-Kinerja tidak valid.";
// How the service words a record that is not there, besides answering 404.
constexpr std::string_view kNotFoundWords[] = {"Not Found", "Data tidak ditemukan."};

// The fetch inside the signed-in page, with the page's own token (renewed when it is about to
// expire), cookies and anti-forgery header. Its value is {ok, status, data}.
constexpr const char* kScriptHead = R"JS((async () => {
  const method = )JS";
constexpr const char* kScriptBody = R"JS(;
  const body = )JS";
constexpr const char* kScriptTimeout = R"JS(;
  const timeoutMs = )JS";
constexpr const char* kScriptPath = R"JS(;
  const path = )JS";
constexpr const char* kScriptTail = R"JS(;
  // The bound covers the token renewal too: a renewal that hangs past it must not let this
  // script send the request after the program has given up on it.
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const kc = document.getElementById('app')?.__vue_app__?.config?.globalProperties?.$keycloak;
    if (!kc || !kc.authenticated) {
      return { ok: false, status: 401, data: { message: 'Belum masuk ke e-Kinerja BKN di Chrome.' } };
    }
    const timeUp = new Promise((resolve) => {
      if (controller.signal.aborted) resolve();
      controller.signal.addEventListener('abort', resolve, { once: true });
    });
    const renewal = Promise.resolve().then(() => kc.updateToken(45)).catch(() => {});
    await Promise.race([renewal, timeUp]);
    if (controller.signal.aborted) return { ok: false, status: 504, data: null };
    const xsrf = document.cookie.match(/XSRF-TOKEN=([^;]+)/);
    const headers = { Authorization: 'Bearer ' + kc.token, Accept: 'application/json' };
    if (xsrf) headers['X-XSRF-TOKEN'] = decodeURIComponent(xsrf[1]);
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    try {
      const r = await fetch(path, {
        method,
        headers,
        credentials: 'include',
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: controller.signal,
      });
      const text = await r.text();
      let data;
      try { data = JSON.parse(text); } catch (_) { data = text; }
      return {
        ok: r.ok,
        status: r.status,
        data,
        redirected: r.redirected,
        contentType: r.headers.get('content-type') || '',
      };
    } catch (e) {
      return { ok: false, status: e && e.name === 'AbortError' ? 504 : 503, data: null };
    }
  } finally {
    clearTimeout(timer);
  }
})())JS";

std::string fetch_script(std::string_view method, const json* body,
                         std::chrono::milliseconds timeout, const std::string& path) {
  std::string s = kScriptHead;
  s += dump_compact(json(std::string(method)));
  s += kScriptBody;
  s += body ? dump_compact(*body) : "undefined";
  s += kScriptTimeout;
  s += std::to_string(timeout.count());
  s += kScriptPath;
  s += dump_compact(json(path));
  s += kScriptTail;
  return s;
}

// One attempt's answer, from the page or from the direct request.
struct FetchResult {
  bool ok = false;
  std::int64_t status = 500;
  json data;
  bool redirected = false;   // the answer came after a redirect (or is one, on the direct road)
  std::string content_type;  // of the final answer
  bool too_deep = false;     // JSON nested deeper than the program reads: an answer, unreadable
};

bool is_true(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

FetchResult interpret(const json& result) {
  if (!result.is_object()) return {};
  FetchResult out;
  auto status = int_of(result, "status");
  out.status = status && *status >= 0 ? *status : 500;
  out.ok = is_true(result, "ok");
  if (const json* data = member(result, "data")) out.data = *data;
  out.redirected = is_true(result, "redirected");
  out.content_type = text_of(result, "contentType").value_or("");
  return out;
}

// A body that is a web page rather than an API answer: labelled as HTML, or beginning like one.
bool is_html_page(const FetchResult& result) {
  if (!result.data.is_string()) return false;  // parsed as JSON: an API answer
  std::string type = ascii_lower(result.content_type);
  if (trim(type.substr(0, type.find(';'))) == "text/html") return true;
  std::string_view text = result.data.get_ref<const std::string&>();
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  std::string head = ascii_lower(text.substr(first, 16));
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

// A write whose answer looks like success although the service did not carry it out. The API
// redirects a write only to the sign-in page (its session is gone), and answers one with a web
// page only when something in front of it (a sign-in or maintenance page) took the request.
// An empty 2xx body (204) is an ordinary success.
std::optional<KinerjaFailure> unaccepted_write(const FetchResult& result) {
  if (result.redirected)
    return KinerjaFailure{FailureKind::SessionExpired, result.status, kSessionExpired};
  if (result.ok && is_html_page(result))
    return KinerjaFailure{FailureKind::Refused, result.status, kNotAccepted};
  return std::nullopt;
}

// A segment "." or ".." (also as %2E) would be resolved away by the browser and by libcurl
// alike, so the request would reach another record than the one the caller named.
bool has_dot_segment(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    std::string decoded;
    for (size_t i = 0; i < seg.size(); ++i) {
      if (seg[i] == '%' && i + 2 < seg.size() && seg[i + 1] == '2' &&
          (seg[i + 2] == 'E' || seg[i + 2] == 'e')) {
        decoded += '.';
        i += 2;
      } else {
        decoded += seg[i];
      }
    }
    if (decoded == "." || decoded == "..") return true;
    start = end + 1;
  }
  return false;
}

bool is_http_token(std::string_view method) {
  if (method.empty()) return false;
  for (unsigned char c : method) {
    bool tchar =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!tchar) return false;
  }
  return true;
}

FetchResult direct_request(const CdpContext& ctx, std::string_view method, const std::string& path,
                           const std::string& token, const json* body,
                           std::chrono::milliseconds timeout) {
  HttpRequest req;
  req.method = is_http_token(method) ? std::string(method) : "GET";
  req.url = base_origin(ctx.remote) + path;
  req.timeout = timeout;
  req.headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
  if (body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = dump_compact(*body);
  }
  auto res = ctx.client.send(req);
  if (!res) {
    FetchResult failed;
    failed.status = res.error().timed_out ? 504 : 503;
    return failed;
  }
  FetchResult out;
  out.status = res->status;
  out.ok = res->status >= 200 && res->status <= 299;
  // The client follows no redirect, so a redirect shows as the answer itself.
  out.redirected = res->status >= 300 && res->status <= 399 && res->header("location");
  out.content_type = res->header("content-type").value_or("");
  std::string text = to_valid_utf8(res->body);
  auto parsed = parse_json_detailed(text);
  out.too_deep = !parsed && parsed.error().too_deep;
  out.data = parsed ? std::move(*parsed) : json(std::move(text));
  return out;
}

bool retried(bool is_get, std::int64_t status) {
  if (status == 429) return true;
  return is_get && (status == 502 || status == 503 || status == 504);
}

// The one place an answer is read as "the record is not there": its status, or the service's
// own words for it in a refusal.
FailureKind refusal_kind(std::int64_t status, std::string_view reason) {
  if (status == 404) return FailureKind::NotFound;
  const std::string said = trim(reason);
  for (std::string_view words : kNotFoundWords)
    if (said == words) return FailureKind::NotFound;
  return FailureKind::Refused;
}

KinerjaResult<json> unwrap(const FetchResult& result) {
  const json* success = member(result.data, "success");
  if (!success) return result.data;
  bool accepted = (success->is_boolean() && success->get<bool>()) ||
                  (success->is_number_integer() && *success == 1) ||
                  (success->is_string() && *success == "1");
  if (accepted) {
    const json* data = member(result.data, "data");
    return data ? *data : json(nullptr);
  }
  const json* said = member(result.data, "message");
  if (!said) said = member(result.data, "error");
  std::string reason = said && said->is_string() ? said->get<std::string>() : kNotAccepted;
  return kinerja_fail(refusal_kind(result.status, reason),
                      fmt::format(fmt::runtime(kRejectTemplate), result.status, reason),
                      result.status);
}

KinerjaFailure failure_of(const FetchResult& result) {
  switch (result.status) {
    case 401:
      return {FailureKind::SessionExpired, result.status, kSessionExpired};
    case 429:
      return {FailureKind::ServiceDown, result.status, kRateLimited};
    case 502:
    case 503:
    case 504:
      return {FailureKind::ServiceDown, result.status, kServiceSlow};
    default:
      break;
  }
  const json* said = member(result.data, "message");
  if (!said) said = member(result.data, "error");
  if (said && said->is_string())
    return {refusal_kind(result.status, said->get_ref<const std::string&>()), result.status,
            said->get<std::string>()};
  return {refusal_kind(result.status, {}), result.status,
          fmt::format(fmt::runtime(kRefusedTemplate), result.status)};
}

}  // namespace

KinerjaResult<json> run_kinerja_request(CdpContext& ctx, std::string_view method,
                                        std::string_view path, std::int64_t port,
                                        const json* body) {
  const std::string resolved = resolve_api_path(ctx.remote, path);
  if (has_dot_segment(resolved)) return kinerja_fail(FailureKind::InvalidInput, kInvalidPath);
  const bool is_get = method == "GET";
  const std::chrono::milliseconds timeout =
      is_get ? ctx.request.read_timeout : ctx.request.write_timeout;
  const int max_attempts = is_get ? 3 : 2;
  const std::string script = fetch_script(method, body, timeout, resolved);

  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    FetchResult result;
    auto page = cdp_evaluate(ctx, port, script);
    if (page) {
      result = interpret(*page);
    } else {
      // Once the evaluate message may have gone out, the page may have sent the write: sending
      // it again directly could record it twice. A read is safe to repeat.
      if (!is_get && page.error().kind == FailureKind::MaybeSent)
        return std::unexpected(std::move(page).error());
      auto token = cdp::token_cache_get(ctx.tokens, port, ctx.clock);
      if (!token) return std::unexpected(std::move(page).error());
      result = direct_request(ctx, method, resolved, token->access_token, body, timeout);
      // Unreadable as on the page's road, whose DevTools message would be nested as deep; the
      // service did answer, so a write may have been carried out.
      if (result.too_deep) return kinerja_fail(FailureKind::MaybeSent, kPageReadFailed);
    }
    if (!is_get) {
      if (auto refused = unaccepted_write(result)) return std::unexpected(std::move(*refused));
    }
    if (result.ok) return unwrap(result);
    if (!retried(is_get, result.status) || attempt == max_attempts)
      return std::unexpected(failure_of(result));
    // The jitter comes from the clock, so that parallel callers do not retry in step.
    std::int64_t jitter = (ctx.clock.unix_millis() % 1000) % 350;
    ctx.sleeper(std::chrono::milliseconds(attempt * 600 + jitter));
  }
  return kinerja_fail(FailureKind::ServiceDown, kAttemptsExhausted);
}

}  // namespace sembrani::cdp
