// The program in-process against the fake e-Kinerja service with its stateful model of one
// employee (tests/fakes/fixtures/pegawai.json). By default the account's DevTools port has
// nothing listening, so every call takes the direct road with the cached token; use_browser
// moves the account onto a Chromium's port, so calls run through the fake's page instead.
// Pauses between retries are not slept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fakes/ekinerja_fake.h"
#include "fakes/ekinerja_model.h"
#include "support/test_app.h"
#include "util/json.h"

namespace sembrani::testing {

struct ApiAnswer {
  int status = 0;
  json body;  // null when the answer is not JSON
  std::string text;
};

class EkinerjaApp {
 public:
  explicit EkinerjaApp(const std::string& fixture = "pegawai.json");
  // Over a store of the fixture's shape, with the clock and sleeper the program runs on (a
  // VirtualTime's, support/virtual_time.h, so that waits inside a request take no real time).
  EkinerjaApp(const json& store, Clock clock, Sleeper sleeper);

  // The account's DevTools port becomes this one (a browser on the fake's page).
  void use_port(std::int64_t port);
  std::int64_t port() const { return port_; }
  std::string account_id() const { return account_id_; }

  // One local API request; a body is sent as JSON.
  ApiAnswer call(const std::string& method, const std::string& path,
                 const std::optional<json>& body = std::nullopt) const;
  // The requests under /api/ the fake received, as "METHOD target" lines.
  std::vector<std::string> sent() const;
  // The last request under /api/ the fake received, or none.
  std::optional<fakes::RecordedRequest> last_sent() const;

  fakes::FakeEkinerja fake;
  fakes::EkinerjaModel model;
  TestApp app;

 private:
  std::int64_t port_ = 0;
  std::string account_id_;
};

}  // namespace sembrani::testing
