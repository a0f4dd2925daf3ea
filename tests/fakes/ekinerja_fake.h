// A local stand-in for the e-Kinerja service: its signed-in web page (/skp) with the Keycloak
// adapter object and the XSRF-TOKEN cookie, and its REST API under /api/ answering the
// {success, data, message} envelope behind a bearer-token check. Serves on 127.0.0.1 (or another
// loopback host name) on a free port, on its own threads; usable in-process and through the
// fake_ekinerja executable. Requests are routed on the raw request target and each path segment
// is percent-decoded on its own, so an encoded "/" stays inside an id.
//
// The page's adapter asks this server for the current state whenever a script reaches
// `$keycloak` (and in `updateToken`), so every setter below takes effect in an open tab without
// a reload. Only set_page_script and set_sign_in_url act when the page is (re)loaded. All members
// are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_http.h"
#include "util/result.h"

namespace sembrani::fakes {

// What the /skp page's application exposes: no Keycloak adapter at all, an adapter that is not
// authenticated, or a signed-in adapter.
enum class PageState { NoAdapter, SignedOut, SignedIn };

// The page's session cookie: a request that carries it comes from the page.
inline constexpr const char* kPageSessionCookie = "kinerja_session";
// The refusal a DELETE of a record that is not (or no longer) there gets: 404 with this message.
inline constexpr const char* kRecordNotFound = "Data tidak ditemukan.";
// The XSRF value a fresh fake uses: URL-encoded in the cookie as "fake%2Bxsrf%2Ftoken%3D%3D".
inline constexpr const char* kDefaultXsrf = "fake+xsrf/token==";

class FakeEkinerja {
 public:
  // host: the host name the origin uses ("127.0.0.1" or "localhost"); port 0 takes a free one.
  // Starts signed in, with a page token (exp in 300 s) and a refresh token (exp in 1800 s) for
  // kFakeUsername.
  explicit FakeEkinerja(std::string host = "127.0.0.1", std::uint16_t port = 0);
  ~FakeEkinerja();
  FakeEkinerja(const FakeEkinerja&) = delete;
  FakeEkinerja& operator=(const FakeEkinerja&) = delete;

  std::uint16_t port() const;
  std::string origin() const;  // "http://<host>:<port>"

  // The page. Its adapter's token is the page token; updateToken(min) replaces it with the next
  // rotation token when one is queued (and resolves true), else keeps it (and resolves false).
  void set_page_state(PageState state);
  PageState page_state() const;
  void set_page_token(std::string token);
  void queue_page_token(std::string next);
  std::string page_token() const;
  // The adapter's refreshToken (refreshTokenParsed is read from it).
  void set_page_refresh_token(std::string token);
  std::string page_refresh_token() const;
  // While set, updateToken rejects (the page keeps its token).
  void fail_update_token(bool fail);
  // The XSRF-TOKEN cookie value before URL-encoding (the page must decode it).
  void set_xsrf(std::string value);
  std::string xsrf() const;
  // The Cookie header a browser sends after loading the page (XSRF-TOKEN and the session).
  std::string page_cookie_header() const;
  // Extra script text the page runs after its adapter is in place (on the next load).
  void set_page_script(std::string script);
  // When set, a signed-out page load is redirected there, with redirect_uri naming this fake's
  // /__fake/sign-in, which switches to SignedIn and goes back to the page (on the next load).
  void set_sign_in_url(std::string url);

  // The API accepts "Bearer <t>" for the current page token and for every accepted token;
  // anything else answers 401. Writes carrying the page's cookie must carry the matching
  // X-XSRF-TOKEN, else 419.
  void accept_token(std::string token);
  // Also accepts any unexpired access token of the fake realm (those FakeSso issues).
  void accept_sso_tokens(bool accept);

  // Scripted answers for one method and exact path (decoded segments joined by "/"; a leading
  // "/" is ignored): each request takes the next answer; the last one repeats. Replaces an
  // earlier script of the same method and path.
  void script(std::string method, std::string path, std::vector<Answer> answers);

  // Records the service holds, by path (decoded segments joined by "/", leading "/" optional).
  // A DELETE of a held record answers the envelope with data null and removes it. The fake
  // remembers every path a DELETE succeeded on (a record's or a script's 2xx answer): a later
  // DELETE of that path answers 404 kRecordNotFound before any script, as the real service
  // refuses to delete twice. Adding a record again forgets its deletion.
  void add_record(std::string path);
  // The held records, sorted, and the paths deleted so far, oldest first.
  std::vector<std::string> records() const;
  std::vector<std::string> deleted() const;

  // Endpoint handlers that later features add: the pattern's "{}" segments match any one
  // segment; the captured segments are passed in order. A handler added later wins over an
  // earlier one matching the same request; scripts win over handlers.
  using Handler =
      std::function<Answer(const RecordedRequest&, const std::vector<std::string>& captures)>;
  void on(std::string method, std::string pattern, Handler handler);

  // Applies a scenario object, the same one the executable's --scenario file and POST
  // /__fake/control take (see tests/README.md). Nothing is applied when it is not valid.
  Status load_scenario(const nlohmann::json& scenario);

  // Every request received (page, API, echo), oldest first.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> api_requests() const;  // only those under /api/
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::fakes
