/*
 * Runs one blocking libcurl transfer per call and encodes form fields. send makes a fresh easy
 * handle, points on_body and on_header at a local response, sets time-out, method, body and
 * headers, and then performs the transfer. Calls share no handle; their common state is libcurl's
 * global initialisation, which the constructor and form_encode trigger before a handle is made. An
 * HTTP error status still comes back as a response, while a handle or transfer that fails gives an
 * HttpError.
 */
#include "util/http_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "util/text.h"

namespace sembrani {

namespace {

// Threads that arrive together wait in call_once until libcurl is ready, so none makes a handle
// halfway through the initialisation.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Loopback must never reach a proxy (the DevTools port, the fakes); whatever the environment says
// for other hosts stays in force.
std::string no_proxy_list() {
  std::string list = "127.0.0.1,localhost,::1";
  // CURLOPT_NOPROXY replaces the environment's list, so that list is read here and put in front.
  // The lower-case name wins when both are set, and an empty variable counts as unset.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = std::getenv(name); v && *v) {
      list = std::string(v) + "," + list;
      break;
    }
  }
  return list;
}

// libcurl calls this once per chunk, so it appends. Returning a count other than size * n would
// abort the transfer.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  std::string_view line(data, size * n);
  auto* out = static_cast<HttpHeaders*>(user);
  if (line.starts_with("HTTP/")) {
    out->clear();  // a new response (after a redirect or 100 Continue)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Splitting at the first colon keeps later colons in the value, and trim drops the line
    // ending. The blank line that closes the headers has no colon and is skipped. Repeated names
    // stay separate entries in arrival order.
    out->emplace_back(ascii_lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
  }
  return size * n;
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Gives the first match when a name was sent more than once. Only the asked name is lowered, since
// on_header stored the others that way.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  std::string lower = ascii_lower(name);
  for (const auto& [k, v] : headers)
    if (k == lower) return v;
  return std::nullopt;
}

HttpClient::HttpClient(std::optional<std::chrono::seconds> total_timeout)
    : total_timeout_(total_timeout) {
  global_init();
}

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpError{false, "curl_easy_init failed"});
  CURL* h = curl.get();
  char error[CURL_ERROR_SIZE] = {0};
  HttpResponse response;
  std::string no_proxy = no_proxy_list();

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Without this libcurl may use signals to time out name lookups, which is unsafe in a program
  // with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);

  long timeout_ms = 0;
  // The request's own time-out wins over the client's, so a request value of 0 lifts the client's
  // limit. A client limit of 30 seconds becomes 30000.
  if (request.timeout)
    timeout_ms = static_cast<long>(request.timeout->count());
  else if (total_timeout_)
    timeout_ms = static_cast<long>(total_timeout_->count() * 1000);
  if (timeout_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);

  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body) {
    // Named explicitly: a body alone would turn the request into a POST.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // libcurl keeps this pointer without copying, so the body must stay unchanged until the
    // transfer ends. The explicit size lets it contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  } else if (request.method != "GET" && request.method != "HEAD") {
    // A body-less write still says so, so that no server waits for a body.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
  }

  std::unique_ptr<curl_slist, SlistFree> headers;
  curl_slist* list = nullptr;
  bool has_content_type = false;
  for (const auto& [k, v] : request.headers) {
    if (ascii_lower(k) == "content-type") has_content_type = true;
    list = curl_slist_append(list, (k + ": " + v).c_str());
  }
  // libcurl would otherwise label a body as a form; a request without a type sends none.
  if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
  // A name with nothing after the colon removes the header libcurl would add, so a large body is
  // not held back for a 100 Continue.
  list = curl_slist_append(list, "Expect:");
  headers.reset(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    // Not every failure fills the error buffer; the general text for the code stands in then.
    std::string message = error[0] ? error : curl_easy_strerror(rc);
    return std::unexpected(HttpError{rc == CURLE_OPERATION_TIMEDOUT, message});
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  global_init();
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    // Blanks become %20, not "+": the pair "a b" and "c&d" gives "a%20b=c%26d".
    char* ek = curl_easy_escape(curl.get(), k.data(), static_cast<int>(k.size()));
    char* ev = curl_easy_escape(curl.get(), v.data(), static_cast<int>(v.size()));
    out += ek ? ek : "";
    out += '=';
    out += ev ? ev : "";
    curl_free(ek);
    curl_free(ev);
  }
  return out;
}

}  // namespace sembrani
