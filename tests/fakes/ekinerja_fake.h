// A local stand-in for the e-Kinerja service: its signed-in web page (/skp) with the Keycloak
// adapter object and the XSRF-TOKEN cookie, and its REST API under /api/ answering the
// {success, data, message} envelope behind a bearer-token check. Serves on 127.0.0.1 (or another
// loopback host name) on a free port, on its own threads; usable in-process and through the
// fake_ekinerja executable. Requests are routed on the raw request target and each path segment
// is percent-decoded on its own, so an encoded "/" stays inside an id.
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

namespace sembrani::fakes {

struct RecordedRequest {
  std::string method;
  std::string target;                 // raw request target, query included
  std::vector<std::string> segments;  // path segments, each percent-decoded on its own
  std::string query;                  // raw text after "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};  // wait before answering

  static Answer json(int status, const nlohmann::json& body);
  // 200 {"success": true, "data": data, "message": "OK"}
  static Answer envelope(const nlohmann::json& data);
};

// What the /skp page's application exposes: no Keycloak adapter at all, an adapter that is not
// authenticated, or a signed-in adapter.
enum class PageState { NoAdapter, SignedOut, SignedIn };

class FakeEkinerja {
 public:
  // host: the host name the origin uses ("127.0.0.1" or "localhost").
  explicit FakeEkinerja(std::string host = "127.0.0.1");
  ~FakeEkinerja();
  FakeEkinerja(const FakeEkinerja&) = delete;
  FakeEkinerja& operator=(const FakeEkinerja&) = delete;

  std::uint16_t port() const;
  std::string origin() const;  // "http://<host>:<port>"

  // The page. Its adapter's token is the page token; updateToken(min) replaces it with the next
  // rotation token when one is queued (and resolves true), else keeps it.
  void set_page_state(PageState state);
  void set_page_token(std::string token);
  void queue_page_token(std::string next);
  std::string page_token() const;
  // The XSRF-TOKEN cookie value before URL-encoding (the page must decode it).
  void set_xsrf(std::string value);
  std::string xsrf() const;

  // The API accepts "Bearer <t>" for the current page token and for every accepted token;
  // anything else answers 401. Writes carrying the page's cookie must carry the matching
  // X-XSRF-TOKEN, else 419.
  void accept_token(std::string token);

  // Scripted answers for one method and exact path (decoded segments joined by "/"): each
  // request takes the next answer; the last one repeats.
  void script(std::string method, std::string path, std::vector<Answer> answers);

  // Endpoint handlers that later features add: the pattern's "{}" segments match any one
  // segment; the captured segments are passed in order.
  using Handler =
      std::function<Answer(const RecordedRequest&, const std::vector<std::string>& captures)>;
  void on(std::string method, std::string pattern, Handler handler);

  // Every request received (page, API, echo), oldest first.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> api_requests() const;  // only those under /api/
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::fakes
