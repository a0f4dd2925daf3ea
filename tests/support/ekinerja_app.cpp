#include "support/ekinerja_app.h"

#include <stdexcept>

#include "cdp/token_cache.h"
#include "db/accounts.h"
#include "fakes/chromium.h"

namespace sembrani::testing {

namespace {

constexpr const char* kToken = "token-model";

BuiltinSettings settings_for(const fakes::FakeEkinerja& fake) {
  auto s = test_settings();
  s.ekinerja_origin = fake.origin();
  return s;
}

}  // namespace

EkinerjaApp::EkinerjaApp(const std::string& fixture)
    : EkinerjaApp(fakes::EkinerjaModel::fixture(fixture), Clock{},
                  [](std::chrono::milliseconds) {}) {}

EkinerjaApp::EkinerjaApp(const json& store, Clock clock, Sleeper sleeper)
    : model(store), app(settings_for(fake), std::move(clock), std::move(sleeper)) {
  model.install(fake);
  fake.accept_token(kToken);
  auto account = db::resolve_active_account(app.state().storage);
  if (!account) throw std::runtime_error(account.error().message);
  account_id_ = account->id;
  use_port(fakes::unused_port());
}

void EkinerjaApp::use_port(std::int64_t port) {
  auto done = app.state().storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "UPDATE accounts SET cdp_port = ?1 WHERE id = ?2");
    q.bind(1, port);
    q.bind(2, account_id_);
    q.exec();
  });
  if (!done) throw std::runtime_error(done.error());
  port_ = port;
  cdp::token_cache_put(app.state().cdp.tokens, port, kToken, std::nullopt, std::nullopt);
}

ApiAnswer call_api(const TestApp& app, const std::string& method, const std::string& path,
                   const std::optional<json>& body) {
  HttpHeaders headers;
  std::optional<std::string> text;
  if (body) {
    headers.push_back({"Content-Type", "application/json"});
    text = dump_compact(*body);
  }
  auto res = app.send(method, path, text, headers);
  ApiAnswer out;
  out.status = res.status;
  out.text = res.body;
  out.body = parse_json(res.body).value_or(json(nullptr));
  return out;
}

ApiAnswer EkinerjaApp::call(const std::string& method, const std::string& path,
                            const std::optional<json>& body) const {
  return call_api(app, method, path, body);
}

std::vector<std::string> EkinerjaApp::sent() const {
  std::vector<std::string> out;
  for (const auto& r : fake.api_requests()) out.push_back(r.method + " " + r.target);
  return out;
}

std::optional<fakes::RecordedRequest> EkinerjaApp::last_sent() const {
  auto all = fake.api_requests();
  if (all.empty()) return std::nullopt;
  return all.back();
}

}  // namespace sembrani::testing
