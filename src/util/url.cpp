#include "util/url.h"

#include <curl/curl.h>

#include <memory>

#include "util/text.h"

namespace sembrani {

namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

// Appended piece by piece: GCC 12's optimiser misreads the chain `"..." + std::string&&` as an
// overlapping copy and warns (-Wrestrict) in release builds.
std::string ParsedUrl::origin() const {
  std::string out;
  out.append(scheme).append("://").append(host);
  if (non_default_port) out.append(":").append(std::to_string(*non_default_port));
  return out;
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u) return std::nullopt;
  std::string s(text);
  if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  ParsedUrl out;
  out.scheme = ascii_lower(part(u.get(), CURLUPART_SCHEME).value_or(""));
  out.host = part(u.get(), CURLUPART_HOST).value_or("");
  out.path = part(u.get(), CURLUPART_PATH).value_or("");
  if (auto p = part(u.get(), CURLUPART_PORT)) {
    try {
      out.explicit_port = std::stoi(*p);
    } catch (...) {
      return std::nullopt;
    }
    if (out.explicit_port != default_port(out.scheme)) out.non_default_port = out.explicit_port;
  }
  return out;
}

}  // namespace sembrani
