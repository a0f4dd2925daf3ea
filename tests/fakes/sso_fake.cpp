#include "fakes/sso_fake.h"

#include <deque>
#include <mutex>
#include <set>

#include "fakes/fake_tokens.h"
#include "util/text.h"

namespace sembrani::fakes {

namespace {

constexpr std::string_view kLoginPage = R"HTML(<!doctype html>
<html lang="id">
<head><meta charset="utf-8"><title>Sign in to public-siasn</title></head>
<body>
<h1>Single sign-on</h1>
<form id="kc-form-login" method="post">
  <label>NIP <input id="username" name="username" autocomplete="username"></label>
  <label>Password <input id="password" name="password" type="password"></label>
  <label>OTP <input id="otp" name="otp" inputmode="numeric"></label>
  <button id="kc-login" type="submit">Masuk</button>
</form>
</body>
</html>
)HTML";

Answer oauth_error(int status, std::string_view error, std::string_view description) {
  return Answer::json(status, {{"error", error}, {"error_description", description}});
}

// application/x-www-form-urlencoded: "+" is a space, then %XX.
std::string form_decode(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced)
    if (c == '+') c = ' ';
  return percent_decode(spaced);
}

std::optional<std::string> form_field(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    auto amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace

struct FakeSso::Impl {
  Answer dispatch(const RecordedRequest& r);
  Answer token(const RecordedRequest& r);
  IssuedTokens mint(const std::string& username);  // mu held

  mutable std::mutex mu;
  std::set<std::string> valid;
  std::deque<Answer> queued;
  std::vector<IssuedTokens> issued;
  std::int64_t access_lifetime = 300;
  std::int64_t refresh_lifetime = 1800;

  // Last: its threads call into the members above, so it goes first.
  std::unique_ptr<FakeHttpServer> server;
};

IssuedTokens FakeSso::Impl::mint(const std::string& username) {
  std::int64_t now = unix_now();
  IssuedTokens t;
  t.access_exp = now + access_lifetime;
  t.refresh_exp = refresh_lifetime > 0 ? now + refresh_lifetime : 0;
  t.access_token = make_access_token(username, t.access_exp);
  if (refresh_lifetime > 0) {
    t.refresh_token = make_refresh_token(username, t.refresh_exp);
  } else {
    t.refresh_token = make_refresh_token(username, 0);
    // An offline-style token: the same claims without exp.
    auto claims = *jwt_claims(t.refresh_token);
    claims.erase("exp");
    t.refresh_token = make_jwt(claims);
  }
  valid.insert(t.refresh_token);
  return t;
}

Answer FakeSso::Impl::dispatch(const RecordedRequest& r) {
  std::string path = "/" + r.path();
  if (path == kSsoTokenPath) {
    if (r.method != "POST")
      return oauth_error(405, "invalid_request", "HTTP 405 Method Not Allowed");
    return token(r);
  }
  if (path == "/__fake/requests" && r.method == "GET") {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& q : server->requests()) list.push_back(q.to_json());
    return Answer::json(200, list);
  }
  if (path == "/__fake/issued" && r.method == "GET") {
    std::lock_guard lock(mu);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& t : issued)
      list.push_back({{"accessToken", t.access_token},
                      {"refreshToken", t.refresh_token},
                      {"accessExp", t.access_exp},
                      {"refreshExp", t.refresh_exp}});
    return Answer::json(200, list);
  }
  if (r.segments.empty() && r.method == "GET") return Answer::redirect(kSsoLoginPath);
  if (r.segments.size() >= 3 && r.segments[0] == "auth" && r.segments[1] == "realms") {
    if (r.method == "GET")
      return Answer::text(200, std::string(kLoginPage), "text/html; charset=utf-8");
    if (r.method == "POST") {
      // The fake takes any credentials; the e-Kinerja fake's redirect_uri finishes the sign-in.
      if (auto back = r.query_param("redirect_uri"); back && !back->empty())
        return Answer::redirect(*back);
      return Answer::text(200, "<!doctype html><p>Signed in.</p>", "text/html; charset=utf-8");
    }
  }
  return Answer::text(404, "Not Found");
}

Answer FakeSso::Impl::token(const RecordedRequest& r) {
  std::lock_guard lock(mu);
  if (!queued.empty()) {
    Answer a = std::move(queued.front());
    queued.pop_front();
    return a;
  }
  auto type = ascii_lower(r.header("Content-Type").value_or(""));
  if (!type.starts_with("application/x-www-form-urlencoded"))
    return oauth_error(400, "invalid_request", "The body must be a form");
  if (form_field(r.body, "client_id").value_or("") != kFakeClientId)
    return oauth_error(401, "invalid_client", "Invalid client or Invalid client credentials");
  if (form_field(r.body, "grant_type").value_or("") != "refresh_token")
    return oauth_error(400, "unsupported_grant_type", "Unsupported grant_type");
  std::string used = form_field(r.body, "refresh_token").value_or("");
  if (used.empty()) return oauth_error(400, "invalid_request", "Missing parameter: refresh_token");
  if (!valid.contains(used)) return oauth_error(400, "invalid_grant", "Invalid refresh token");
  valid.erase(used);
  auto claims = jwt_claims(used);
  if (claims && claims->contains("exp") && (*claims)["exp"].is_number_integer() &&
      (*claims)["exp"].get<std::int64_t>() <= unix_now())
    return oauth_error(400, "invalid_grant", "Token is not active");

  std::string username = kFakeUsername;
  if (claims && claims->contains("preferred_username") &&
      (*claims)["preferred_username"].is_string())
    username = (*claims)["preferred_username"].get<std::string>();
  IssuedTokens t = mint(username);
  issued.push_back(t);
  return Answer::json(200, {{"access_token", t.access_token},
                            {"expires_in", access_lifetime},
                            {"refresh_token", t.refresh_token},
                            {"refresh_expires_in", refresh_lifetime},
                            {"token_type", "Bearer"},
                            {"not-before-policy", 0},
                            {"scope", "profile email"}});
}

FakeSso::FakeSso(std::string host, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<FakeHttpServer>(
      std::move(host), port, [this](const RecordedRequest& r) -> Answer {
        if (r.method == "POST" && r.path() == "__fake/control") {
          auto body = nlohmann::json::parse(r.body, nullptr, false);
          if (body.is_discarded()) return Answer::json(400, {{"error", "the body is not JSON"}});
          if (auto done = load_scenario(body); !done)
            return Answer::json(400, {{"error", done.error()}});
          return Answer::json(200, {{"ok", true}});
        }
        return impl_->dispatch(r);
      });
}

FakeSso::~FakeSso() {
  impl_->server.reset();
}

std::uint16_t FakeSso::port() const {
  return impl_->server->port();
}
std::string FakeSso::host() const {
  return impl_->server->host();
}
std::string FakeSso::origin() const {
  return impl_->server->origin();
}
std::string FakeSso::token_url() const {
  return origin() + kSsoTokenPath;
}
std::string FakeSso::login_url() const {
  return origin() + kSsoLoginPath;
}

void FakeSso::add_refresh_token(std::string token) {
  std::lock_guard lock(impl_->mu);
  impl_->valid.insert(std::move(token));
}

IssuedTokens FakeSso::start_session(std::string username) {
  std::lock_guard lock(impl_->mu);
  return impl_->mint(username);
}

bool FakeSso::refresh_token_valid(const std::string& token) const {
  std::lock_guard lock(impl_->mu);
  return impl_->valid.contains(token);
}

void FakeSso::set_lifetimes(std::chrono::seconds access, std::chrono::seconds refresh) {
  std::lock_guard lock(impl_->mu);
  impl_->access_lifetime = access.count();
  impl_->refresh_lifetime = refresh.count();
}

void FakeSso::queue_token_answers(std::vector<Answer> answers) {
  std::lock_guard lock(impl_->mu);
  for (auto& a : answers) impl_->queued.push_back(std::move(a));
}

Answer FakeSso::invalid_grant() {
  return oauth_error(400, "invalid_grant", "Session not active");
}

std::vector<IssuedTokens> FakeSso::issued() const {
  std::lock_guard lock(impl_->mu);
  return impl_->issued;
}

Status FakeSso::load_scenario(const nlohmann::json& scenario) {
  if (!scenario.is_object()) return fail("a scenario must be an object");
  std::vector<std::string> tokens;
  std::vector<Answer> answers;
  std::optional<std::pair<std::int64_t, std::int64_t>> lifetimes;
  bool clear = false;
  for (const auto& [key, value] : scenario.items()) {
    if (key == "refreshTokens") {
      if (!value.is_array()) return fail("refreshTokens must be a list of texts");
      for (const auto& t : value) {
        if (!t.is_string()) return fail("refreshTokens must be a list of texts");
        tokens.push_back(t.get<std::string>());
      }
    } else if (key == "queue") {
      if (!value.is_array()) return fail("queue must be a list of answers");
      for (const auto& a : value) {
        auto answer = Answer::from_json(a);
        if (!answer) return fail(answer.error());
        answers.push_back(std::move(*answer));
      }
    } else if (key == "lifetimes") {
      if (!value.is_object() || !value.contains("access") || !value["access"].is_number_integer() ||
          !value.contains("refresh") || !value["refresh"].is_number_integer())
        return fail("lifetimes must be {\"access\": seconds, \"refresh\": seconds}");
      lifetimes = {value["access"].get<std::int64_t>(), value["refresh"].get<std::int64_t>()};
    } else if (key == "clearRequests") {
      if (!value.is_boolean()) return fail("clearRequests must be true or false");
      clear = value.get<bool>();
    } else {
      return fail("unknown scenario member: " + key);
    }
  }
  for (auto& t : tokens) add_refresh_token(std::move(t));
  if (!answers.empty()) queue_token_answers(std::move(answers));
  if (lifetimes)
    set_lifetimes(std::chrono::seconds(lifetimes->first), std::chrono::seconds(lifetimes->second));
  if (clear) clear_requests();
  return {};
}

std::vector<RecordedRequest> FakeSso::requests() const {
  return impl_->server->requests();
}

std::vector<RecordedRequest> FakeSso::token_requests() const {
  std::vector<RecordedRequest> out;
  for (auto& r : impl_->server->requests())
    if (r.method == "POST" && "/" + r.path() == kSsoTokenPath) out.push_back(std::move(r));
  return out;
}

void FakeSso::clear_requests() {
  impl_->server->clear_requests();
}

}  // namespace sembrani::fakes
