/*
 * Answers HTTP requests as a web page with a Keycloak-like adapter, a bearer-checked API and a few
 * control endpoints, all driven by state that a test sets. A request enters through the server
 * callback made in the constructor, which handles the control POST itself and passes the rest to
 * dispatch, which picks the API, the helper endpoints or the page by the first path segment. The
 * setters and the request code share one Impl guarded by a single non-recursive mutex, so helpers
 * marked as needing it must not lock again. load_scenario turns JSON into calls of the same public
 * setters, so it has to run without that mutex held.
 */
#include "fakes/ekinerja_fake.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "fakes/fake_tokens.h"
#include "util/crypto.h"
#include "util/text.h"

namespace sembrani::fakes {

namespace {

// In seconds, added to the current time when the fake is built. The refresh lifetime must stay the
// longer one: a test expects the refresh token to expire after the access token.
constexpr std::int64_t kAccessLifetime = 300;
constexpr std::int64_t kRefreshLifetime = 1800;

// The adapter is an ordinary object whose fields are refreshed from the server each time a
// script reaches `$keycloak` (a synchronous request, so the value a script reads is the one the
// test set last) and after updateToken.
constexpr std::string_view kPageHead = R"HTML(<!doctype html>
<html lang="id">
<head><meta charset="utf-8"><title>e-Kinerja</title></head>
<body>
<div id="app" data-v-app><h1>e-Kinerja</h1><p>Sasaran Kinerja Pegawai</p></div>
<script>
(() => {
  'use strict';
  const kc = {
    authenticated: false,
    token: undefined,
    refreshToken: undefined,
    tokenParsed: undefined,
    refreshTokenParsed: undefined,
    updateToken(minValidity) {
      return fetch('/__fake/keycloak/update-token?min=' + encodeURIComponent(String(minValidity)),
                   {method: 'POST', credentials: 'same-origin'})
        .then((r) => r.json().then((s) => {
          apply(s);
          if (!r.ok) throw new Error('updateToken failed');
          return s.refreshed === true;
        }));
    },
  };
  const orUndefined = (v) => (v === null || v === undefined ? undefined : v);
  function apply(s) {
    if (!s || typeof s !== 'object') return;
    kc.authenticated = s.authenticated === true;
    kc.token = orUndefined(s.token);
    kc.refreshToken = orUndefined(s.refreshToken);
    kc.tokenParsed = orUndefined(s.tokenParsed);
    kc.refreshTokenParsed = orUndefined(s.refreshTokenParsed);
  }
  function current() {
    try {
      const x = new XMLHttpRequest();
      x.open('GET', '/__fake/keycloak/state', false);
      x.send();
      return x.status === 200 ? JSON.parse(x.responseText) : null;
    } catch (e) {
      return null;
    }
  }
  const globalProperties = {};
  Object.defineProperty(globalProperties, '$keycloak', {
    enumerable: true,
    get() {
      const s = current();
      if (!s || s.state === 'no-adapter') return undefined;
      apply(s);
      return kc;
    },
  });
  document.getElementById('app').__vue_app__ = {version: '3.4.0', config: {globalProperties}};
})();
</script>
)HTML";

// The head stops right after the adapter's script element, so page() can put the extra script
// between the two halves and still close the body here.
constexpr std::string_view kPageTail = "</body>\n</html>\n";

// These names are a contract: the page script compares against "no-adapter", scenarios use them as
// input, and state_json sends them out.
const char* state_name(PageState s) {
  switch (s) {
    case PageState::NoAdapter:
      return "no-adapter";
    case PageState::SignedOut:
      return "signed-out";
    case PageState::SignedIn:
      return "signed-in";
  }
  // Reached only by a value outside the enumerators; it gives the function a result on that path
  // too.
  return "signed-in";
}

// Compares with state_name's own output, so both directions share one spelling. A new PageState
// has to be added to this list as well, or scenarios cannot name it.
std::optional<PageState> state_from_name(std::string_view name) {
  for (PageState s : {PageState::NoAdapter, PageState::SignedOut, PageState::SignedIn})
    if (name == state_name(s)) return s;
  return std::nullopt;
}

// Works by exclusion: POST, PUT, PATCH, DELETE and unknown methods all count as writes and so come
// under the XSRF check. The comparison is case-sensitive.
bool is_write(std::string_view method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// Removes one slash at most, so "/api/x" and "api/x" give the same key while "//x" still becomes
// "/x". Scripts and records are stored in this form because api() looks them up by a request path
// without a leading slash.
std::string without_leading_slash(std::string path) {
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

// An opaque token such as "opaque" has no claims and gives JSON null, which the page script turns
// into undefined.
nlohmann::json claims_or_null(const std::string& token) {
  auto c = jwt_claims(token);
  return c ? *c : nlohmann::json(nullptr);
}

// Refusals use the same three members as a successful envelope, so a client can read success and
// message either way.
Answer api_error(int status, std::string_view message) {
  return Answer::json(status, {{"success", false}, {"data", nullptr}, {"message", message}});
}

// A 2xx answer whose envelope does not say success false: the service did what was asked.
bool carried_out(const Answer& a) {
  if (a.status < 200 || a.status >= 300) return false;
  // Parsing without exceptions gives a discarded value for a body that is not JSON. That value is
  // no object, so a 2xx with an empty or plain text body still counts as carried out.
  auto body = nlohmann::json::parse(a.body, nullptr, false);
  return !(body.is_object() && body.contains("success") && body["success"] == false);
}

// The answers are never empty here, since script() erases the entry instead of storing an empty
// list; api() relies on that when it computes size() - 1. The index next runs from 0 up to
// answers.size() and stops there.
struct Script {
  std::vector<Answer> answers;
  size_t next = 0;
};

// The pattern is kept already split, and a "{}" element stands for one whole segment, so matching
// compares segment by segment and a decoded "/" inside an id cannot shift the count.
struct Route {
  std::string method;
  std::vector<std::string> pattern;
  FakeEkinerja::Handler handler;
};

}  // namespace

struct FakeEkinerja::Impl {
  explicit Impl(std::string host) : host(std::move(host)) {}

  Answer dispatch(const RecordedRequest& r);
  Answer api(const RecordedRequest& r);
  Answer fake_endpoint(const RecordedRequest& r);
  Answer page(const RecordedRequest& r);
  bool token_accepted(const std::string& token) const;  // mu held
  nlohmann::json state_json() const;                    // mu held
  void add_cookies(Answer& a) const;                    // mu held

  // Kept for building the sign-in return address. Neither this nor session is changed after
  // construction, so both are read without regard to the mutex.
  std::string host;
  std::string session = crypto::hex_encode(crypto::random_bytes(12).value());

  // Guards the fields from state down to deleted. It is mutable so that const getters can lock it,
  // and it must be released before a handler or a public setter runs, because those may lock it
  // again.
  mutable std::mutex mu;
  PageState state = PageState::SignedIn;
  std::string token = make_access_token(kFakeUsername, unix_now() + kAccessLifetime);
  std::string refresh_token = make_refresh_token(kFakeUsername, unix_now() + kRefreshLifetime);
  // First in, first out: a successful update-token request takes the front entry and makes it the
  // page token.
  std::deque<std::string> rotation;
  bool update_fails = false;
  std::string xsrf = kDefaultXsrf;
  std::string page_script;
  std::string sign_in_url;
  // Entries are only added, so a token accepted here stays valid when the page token is replaced.
  std::set<std::string> accepted;
  bool accept_sso = false;
  std::map<std::pair<std::string, std::string>, Script> scripts;
  std::vector<Route> routes;
  // Together with deleted this keeps a path in at most one of the two: a successful DELETE moves
  // it over, and add_record takes it out of deleted again. The sorted set also gives records() its
  // order.
  std::set<std::string> records;
  std::vector<std::string> deleted;  // oldest first

  // Last: its threads call into the members above, so it goes first.
  std::unique_ptr<FakeHttpServer> server;
};

// Tries the cheap exact matches first and the signature check last. The page state plays no part,
// so the page token is still accepted by the API while the page is signed out.
bool FakeEkinerja::Impl::token_accepted(const std::string& t) const {
  // Comes before the comparison with the page token, so an empty bearer value is refused even when
  // a test has set the page token to an empty string.
  if (t.empty()) return false;
  if (t == token || accepted.contains(t)) return true;
  // The signature is checked before the claims are read, so a token with a changed payload is
  // refused whatever its claims say.
  if (!accept_sso || !jwt_verifies(t)) return false;
  auto claims = jwt_claims(t);
  auto typ = claims->find("typ");
  auto exp = claims->find("exp");
  // The typ test keeps refresh tokens out, and the expiry test is strict: a token whose exp equals
  // the current second is already refused.
  return typ != claims->end() && *typ == "Bearer" && exp != claims->end() &&
         exp->is_number_integer() && exp->get<std::int64_t>() > unix_now();
}

// Tokens and claims are null in both states other than SignedIn, although the fields keep their
// values and come back once the state is SignedIn again. The claims are parsed from the current
// tokens on each call, so they cannot lag behind a setter.
nlohmann::json FakeEkinerja::Impl::state_json() const {
  bool in = state == PageState::SignedIn;
  return {{"state", state_name(state)},
          {"authenticated", in},
          {"token", in ? nlohmann::json(token) : nlohmann::json(nullptr)},
          {"refreshToken", in ? nlohmann::json(refresh_token) : nlohmann::json(nullptr)},
          {"tokenParsed", in ? claims_or_null(token) : nlohmann::json(nullptr)},
          {"refreshTokenParsed", in ? claims_or_null(refresh_token) : nlohmann::json(nullptr)}};
}

// Percent-encodes the XSRF value, so "a=b/c+d" is sent as "a%3Db%2Fc%2Bd", while the check in
// api() compares with the plain value. That cookie has no HttpOnly, because page scripts must read
// it; the session cookie has it. A test relies on the XSRF cookie coming first.
void FakeEkinerja::Impl::add_cookies(Answer& a) const {
  a.headers.emplace_back("Set-Cookie",
                         "XSRF-TOKEN=" + percent_encode(xsrf) + "; Path=/; SameSite=Lax");
  a.headers.emplace_back("Set-Cookie", std::string(kPageSessionCookie) + "=" + session +
                                           "; Path=/; HttpOnly; SameSite=Lax");
}

// Takes no lock itself, since the functions it calls lock where they need to. The API and helper
// branches come before the method test because they also serve writes. Only the first segment is
// compared, so "/skp/anything" gives the page too.
Answer FakeEkinerja::Impl::dispatch(const RecordedRequest& r) {
  const auto& seg = r.segments;
  if (!seg.empty() && seg[0] == "api") return api(r);
  if (!seg.empty() && seg[0] == "__fake") return fake_endpoint(r);
  if (r.method == "GET" || r.method == "HEAD") {
    if (seg.empty()) return Answer::redirect("/skp");
    if (seg[0] == "skp") return page(r);
  }
  return Answer::text(404, "Not Found");
}

Answer FakeEkinerja::Impl::page(const RecordedRequest& r) {
  std::lock_guard lock(mu);
  // Without a sign-in address a signed-out load falls through and serves the page, whose adapter
  // then reports that it is not authenticated.
  if (state == PageState::SignedOut && !sign_in_url.empty()) {
    // The request target is encoded once as the value of next, and the whole address once more as
    // redirect_uri. Each layer is undone by one receiver, so a "?" or "&" in the target does not
    // break up the outer query.
    std::string back = "http://" + host + ":" + std::to_string(server->port()) +
                       "/__fake/sign-in?next=" + percent_encode(r.target);
    // The sign-in address may already have a query: "/auth" gets "?redirect_uri=", while
    // "/auth?client=x" gets "&redirect_uri=".
    char sep = sign_in_url.find('?') == std::string::npos ? '?' : '&';
    return Answer::redirect(sign_in_url + sep + "redirect_uri=" + percent_encode(back));
  }
  std::string html(kPageHead);
  if (!page_script.empty()) {
    // Works on a copy, so the stored text stays as the test gave it and each load escapes it
    // afresh. Each "</" grows from two characters to three, which is why the search moves on by
    // three.
    std::string script = page_script;
    // The script must not end the element it sits in.
    for (size_t at = 0; (at = script.find("</", at)) != std::string::npos; at += 3)
      script.replace(at, 2, "<\\/");
    // A separate element after the adapter's own: scripts run in document order, so $keycloak is
    // in place when this text starts.
    html += "<script>\n" + script + "\n</script>\n";
  }
  html += kPageTail;
  Answer a = Answer::text(200, std::move(html), "text/html; charset=utf-8");
  add_cookies(a);
  return a;
}

// The page's own helpers and the record; POST /__fake/control is answered by the owner, which
// holds load_scenario.
Answer FakeEkinerja::Impl::fake_endpoint(const RecordedRequest& r) {
  std::string what = r.path();
  if (what == "__fake/keycloak/state" && r.method == "GET") {
    std::lock_guard lock(mu);
    Answer a = Answer::json(200, state_json());
    // Sending the cookies with each state read lets a changed XSRF value reach an open tab, not
    // just a fresh load.
    add_cookies(a);
    return a;
  }
  if (what == "__fake/keycloak/update-token" && r.method == "POST") {
    std::lock_guard lock(mu);
    // A refused update leaves the queue alone, so a queued token is still there for the next
    // successful call.
    bool ok = state == PageState::SignedIn && !update_fails;
    bool refreshed = false;
    if (ok && !rotation.empty()) {
      token = rotation.front();
      rotation.pop_front();
      refreshed = true;
    }
    // Built after the rotation, so the answer already holds the new token and its claims.
    nlohmann::json s = state_json();
    s["refreshed"] = refreshed;
    // The failure answer carries the full state as well, because the page script applies it before
    // it rejects the promise.
    Answer a = Answer::json(ok ? 200 : 400, s);
    add_cookies(a);
    return a;
  }
  if (what == "__fake/sign-in" && r.method == "GET") {
    std::string next = r.query_param("next").value_or("/skp");
    // Only a path on this server is followed. A value starting with "//" would be read by the
    // browser as another host, so it falls back to the page, as does anything without a leading
    // slash.
    if (!next.starts_with('/') || next.starts_with("//")) next = "/skp";
    std::lock_guard lock(mu);
    // Must happen before the browser follows the redirect; otherwise the page would still be
    // signed out and send it back to the sign-in address.
    state = PageState::SignedIn;
    return Answer::redirect(next);
  }
  if (what == "__fake/requests" && r.method == "GET") {
    nlohmann::json list = nlohmann::json::array();
    // The recorded requests belong to the server object rather than to the state behind mu, so no
    // lock is taken here.
    for (const auto& q : server->requests()) list.push_back(q.to_json());
    return Answer::json(200, list);
  }
  if (what == "__fake/requests" && r.method == "DELETE") {
    server->clear_requests();
    return Answer::json(200, {{"ok", true}});
  }
  return Answer::text(404, "Not Found");
}

// The order of checks decides which answer wins: token, XSRF, earlier deletion, script, held
// record, handler, echo, then 404. State is read and changed under the lock, and only a copied
// handler is carried out of that block.
Answer FakeEkinerja::Impl::api(const RecordedRequest& r) {
  Handler handler;
  std::vector<std::string> captures;
  {
    std::lock_guard lock(mu);
    auto auth = r.header("Authorization").value_or("");
    // The scheme is compared without regard to case, including its space. If the header is shorter
    // than seven characters this cannot match, and the test below then stops before it evaluates
    // substr(7), which would throw.
    std::string lower = ascii_lower(auth.substr(0, 7));
    if (lower != "bearer " || !token_accepted(trim(auth.substr(7))))
      return api_error(401, "Unauthenticated.");
    // The XSRF rule applies to requests that carry the page's session cookie. A client that sends
    // just the bearer token can write without the header.
    if (is_write(r.method) && r.cookie(kPageSessionCookie)) {
      auto sent = r.header("X-XSRF-TOKEN");
      if (!sent || *sent != xsrf) return api_error(419, "CSRF token mismatch.");
    }
    const bool remove = r.method == "DELETE";
    const std::string path = r.path();
    // Stands before the script lookup, so a repeated DELETE is refused even where a script would
    // answer 200. It also keeps a path from entering deleted twice.
    if (remove && std::find(deleted.begin(), deleted.end(), path) != deleted.end())
      return api_error(404, kRecordNotFound);
    if (auto it = scripts.find({r.method, path}); it != scripts.end()) {
      Script& s = it->second;
      // With three answers, next goes 0, 1, 2 and then stays at 3, so min(3, 2) picks index 2
      // again and the last answer repeats.
      Answer a = s.answers[std::min(s.next, s.answers.size() - 1)];
      if (s.next < s.answers.size()) ++s.next;
      // A scripted DELETE changes the books only when its answer reports success; a 200 with
      // success false leaves the path deletable. The path need not have been a held record.
      if (remove && carried_out(a)) {
        records.erase(path);
        deleted.push_back(path);
      }
      return a;
    }
    // erase returns how many entries went, so one call both tests for the record and removes it.
    // Zero lets the request go on to the handlers.
    if (remove && records.erase(path) != 0) {
      deleted.push_back(path);
      return Answer::envelope(nullptr);
    }
    // Walks backwards so that the handler registered last is tried first, and stops once one is
    // found.
    for (auto it = routes.rbegin(); it != routes.rend() && !handler; ++it) {
      if (it->method != r.method || it->pattern.size() != r.segments.size()) continue;
      // Local to one candidate, so captures from a pattern that fails at a later segment do not
      // leak into the one that matches.
      std::vector<std::string> caught;
      bool match = true;
      for (size_t i = 0; match && i < it->pattern.size(); ++i) {
        if (it->pattern[i] == "{}")
          caught.push_back(r.segments[i]);
        else
          match = it->pattern[i] == r.segments[i];
      }
      if (match) {
        // Copies the handler, because it runs after the lock is released and a concurrent on() may
        // then move the route list's storage.
        handler = it->handler;
        captures = std::move(caught);
      }
    }
  }
  // Outside the lock: a handler may well call back into the fake.
  if (handler) return handler(r, captures);
  // Placed after the token and XSRF checks, so echo requests can be used to test those. The first
  // two segments are dropped, and the rest is returned decoded.
  if (r.segments.size() >= 2 && r.segments[1] == "__echo") {
    nlohmann::json data = r.to_json();
    data["segments"] = std::vector<std::string>(r.segments.begin() + 2, r.segments.end());
    return Answer::envelope(data);
  }
  // A DELETE for a path that was not held ends here too, with a message that differs from
  // kRecordNotFound.
  return api_error(404, "Not Found");
}

FakeEkinerja::FakeEkinerja(std::string host, std::uint16_t port)
    : impl_(std::make_unique<Impl>(host)) {
  // Impl takes its copy of host first, since the string is moved into the server here. The
  // callback captures this, which is why the class must not be copied.
  impl_->server = std::make_unique<FakeHttpServer>(
      std::move(host), port, [this](const RecordedRequest& r) -> Answer {
        // Handled here rather than in dispatch because load_scenario is a member of the outer
        // class.
        if (r.method == "POST" && r.path() == "__fake/control") {
          auto body = nlohmann::json::parse(r.body, nullptr, false);
          if (body.is_discarded()) return Answer::json(400, {{"error", "the body is not JSON"}});
          if (auto done = load_scenario(body); !done)
            return Answer::json(400, {{"error", done.error()}});
          // Locked only after load_scenario has returned, since the setters it runs lock the same
          // mutex.
          std::lock_guard lock(impl_->mu);
          nlohmann::json s = impl_->state_json();
          s["xsrf"] = impl_->xsrf;
          return Answer::json(200, s);
        }
        return impl_->dispatch(r);
      });
}

FakeEkinerja::~FakeEkinerja() {
  // The callback reaches its state through impl_, so the server is taken down while impl_ still
  // points at a whole Impl.
  impl_->server.reset();
}

std::uint16_t FakeEkinerja::port() const {
  return impl_->server->port();
}
std::string FakeEkinerja::origin() const {
  return impl_->server->origin();
}

void FakeEkinerja::set_page_state(PageState state) {
  std::lock_guard lock(impl_->mu);
  impl_->state = state;
}

PageState FakeEkinerja::page_state() const {
  std::lock_guard lock(impl_->mu);
  return impl_->state;
}

// The replaced token is refused from the next request on, unless it was also given to
// accept_token. Queued rotation tokens stay queued.
void FakeEkinerja::set_page_token(std::string token) {
  std::lock_guard lock(impl_->mu);
  impl_->token = std::move(token);
}

void FakeEkinerja::queue_page_token(std::string next) {
  std::lock_guard lock(impl_->mu);
  impl_->rotation.push_back(std::move(next));
}

std::string FakeEkinerja::page_token() const {
  std::lock_guard lock(impl_->mu);
  return impl_->token;
}

void FakeEkinerja::set_page_refresh_token(std::string token) {
  std::lock_guard lock(impl_->mu);
  impl_->refresh_token = std::move(token);
}

std::string FakeEkinerja::page_refresh_token() const {
  std::lock_guard lock(impl_->mu);
  return impl_->refresh_token;
}

void FakeEkinerja::fail_update_token(bool fail) {
  std::lock_guard lock(impl_->mu);
  impl_->update_fails = fail;
}

void FakeEkinerja::set_xsrf(std::string value) {
  std::lock_guard lock(impl_->mu);
  impl_->xsrf = std::move(value);
}

std::string FakeEkinerja::xsrf() const {
  std::lock_guard lock(impl_->mu);
  return impl_->xsrf;
}

// Encodes the value just as add_cookies does, but without the cookie attributes, which a browser
// does not send back.
std::string FakeEkinerja::page_cookie_header() const {
  std::lock_guard lock(impl_->mu);
  return "XSRF-TOKEN=" + percent_encode(impl_->xsrf) + "; " + kPageSessionCookie + "=" +
         impl_->session;
}

void FakeEkinerja::set_page_script(std::string script) {
  std::lock_guard lock(impl_->mu);
  impl_->page_script = std::move(script);
}

void FakeEkinerja::set_sign_in_url(std::string url) {
  std::lock_guard lock(impl_->mu);
  impl_->sign_in_url = std::move(url);
}

void FakeEkinerja::accept_token(std::string token) {
  std::lock_guard lock(impl_->mu);
  impl_->accepted.insert(std::move(token));
}

void FakeEkinerja::accept_sso_tokens(bool accept) {
  std::lock_guard lock(impl_->mu);
  impl_->accept_sso = accept;
}

void FakeEkinerja::script(std::string method, std::string path, std::vector<Answer> answers) {
  std::lock_guard lock(impl_->mu);
  auto key = std::make_pair(std::move(method), without_leading_slash(std::move(path)));
  // An empty list removes the script, so the path falls through to records and handlers again.
  if (answers.empty())
    impl_->scripts.erase(key);
  else
    impl_->scripts[key] = Script{std::move(answers), 0};
}

void FakeEkinerja::add_record(std::string path) {
  std::lock_guard lock(impl_->mu);
  path = without_leading_slash(std::move(path));
  // Dropping the deletion first makes the path deletable again; path is moved from in the next
  // statement, so the order matters.
  std::erase(impl_->deleted, path);
  impl_->records.insert(std::move(path));
}

std::vector<std::string> FakeEkinerja::records() const {
  std::lock_guard lock(impl_->mu);
  return {impl_->records.begin(), impl_->records.end()};
}

std::vector<std::string> FakeEkinerja::deleted() const {
  std::lock_guard lock(impl_->mu);
  return impl_->deleted;
}

void FakeEkinerja::on(std::string method, std::string pattern, Handler handler) {
  std::lock_guard lock(impl_->mu);
  // The pattern is split by the same rule for every handler, and new routes go to the end, where
  // the backward search in api() finds them first.
  impl_->routes.push_back({std::move(method), split_path(pattern), std::move(handler)});
}

// Runs in two passes: the loop checks each member and collects a closure for it, and the closures
// run once the whole object has passed. An early return simply drops what was collected.
Status FakeEkinerja::load_scenario(const nlohmann::json& scenario) {
  if (!scenario.is_object()) return fail("a scenario must be an object");
  // Everything is checked first, so a scenario with a mistake changes nothing.
  std::vector<std::function<void()>> steps;
  auto text = [&](const char* key, auto apply) -> Status {
    const auto& v = scenario.at(key);
    if (!v.is_string()) return fail(std::string(key) + " must be a text");
    // The text is copied into the step, so the step does not depend on references into the
    // scenario.
    steps.push_back([this, apply, s = v.get<std::string>()] { (this->*apply)(s); });
    return {};
  };
  auto flag = [&](const char* key, void (FakeEkinerja::*apply)(bool)) -> Status {
    const auto& v = scenario.at(key);
    if (!v.is_boolean()) return fail(std::string(key) + " must be true or false");
    steps.push_back([this, apply, b = v.get<bool>()] { (this->*apply)(b); });
    return {};
  };
  auto texts = [&](const char* key, void (FakeEkinerja::*apply)(std::string)) -> Status {
    const auto& v = scenario.at(key);
    if (!v.is_array()) return fail(std::string(key) + " must be a list of texts");
    for (const auto& item : v) {
      if (!item.is_string()) return fail(std::string(key) + " must be a list of texts");
      // One step per item keeps the list order, which matters for queued tokens. An empty list is
      // valid and does nothing.
      steps.push_back([this, apply, s = item.get<std::string>()] { (this->*apply)(s); });
    }
    return {};
  };
  using Setter = void (FakeEkinerja::*)(std::string);
  // Members come in the JSON object's own order, sorted by key for this type, not in the order
  // they were written.
  for (const auto& [key, value] : scenario.items()) {
    Status done;
    if (key == "state") {
      auto s = value.is_string() ? state_from_name(value.get<std::string>()) : std::nullopt;
      if (!s) return fail("state must be \"no-adapter\", \"signed-out\" or \"signed-in\"");
      steps.push_back([this, st = *s] { set_page_state(st); });
    } else if (key == "token") {
      done = text("token", static_cast<Setter>(&FakeEkinerja::set_page_token));
    } else if (key == "refreshToken") {
      done = text("refreshToken", static_cast<Setter>(&FakeEkinerja::set_page_refresh_token));
    } else if (key == "xsrf") {
      done = text("xsrf", static_cast<Setter>(&FakeEkinerja::set_xsrf));
    } else if (key == "pageScript") {
      done = text("pageScript", static_cast<Setter>(&FakeEkinerja::set_page_script));
    } else if (key == "signInUrl") {
      done = text("signInUrl", static_cast<Setter>(&FakeEkinerja::set_sign_in_url));
    } else if (key == "queueTokens") {
      done = texts("queueTokens", &FakeEkinerja::queue_page_token);
    } else if (key == "records") {
      done = texts("records", &FakeEkinerja::add_record);
    } else if (key == "acceptTokens") {
      done = texts("acceptTokens", &FakeEkinerja::accept_token);
    } else if (key == "acceptSsoTokens") {
      done = flag("acceptSsoTokens", &FakeEkinerja::accept_sso_tokens);
    } else if (key == "failUpdateToken") {
      done = flag("failUpdateToken", &FakeEkinerja::fail_update_token);
    } else if (key == "clearRequests") {
      if (!value.is_boolean()) return fail("clearRequests must be true or false");
      // false is a valid value that adds no step.
      if (value.get<bool>()) steps.push_back([this] { clear_requests(); });
    } else if (key == "scripts") {
      if (!value.is_array()) return fail("scripts must be a list");
      for (const auto& s : value) {
        if (!s.is_object() || !s.contains("method") || !s["method"].is_string() ||
            !s.contains("path") || !s["path"].is_string() || !s.contains("answers") ||
            !s["answers"].is_array())
          return fail("each script needs a method, a path and a list of answers");
        std::vector<Answer> answers;
        for (const auto& a : s["answers"]) {
          // Answers are converted while checking, so a malformed one fails the scenario before
          // anything has been applied.
          auto answer = Answer::from_json(a);
          if (!answer) return fail(answer.error());
          answers.push_back(std::move(*answer));
        }
        steps.push_back([this, m = s["method"].get<std::string>(), p = s["path"].get<std::string>(),
                         answers]() mutable { script(m, p, std::move(answers)); });
      }
    } else {
      // Unknown names are refused rather than skipped, so a misspelled member shows up as an
      // error.
      return fail("unknown scenario member: " + key);
    }
    if (!done) return done;
  }
  // Each step locks for itself, so a caller must not hold mu here.
  for (auto& step : steps) step();
  return {};
}

std::vector<RecordedRequest> FakeEkinerja::requests() const {
  return impl_->server->requests();
}

std::vector<RecordedRequest> FakeEkinerja::api_requests() const {
  std::vector<RecordedRequest> out;
  // Selects by the first decoded segment, so echo requests are included and page loads and helper
  // calls are left out.
  for (auto& r : impl_->server->requests())
    if (!r.segments.empty() && r.segments[0] == "api") out.push_back(std::move(r));
  return out;
}

void FakeEkinerja::clear_requests() {
  impl_->server->clear_requests();
}

}  // namespace sembrani::fakes
