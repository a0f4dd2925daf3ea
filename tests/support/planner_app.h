// The program in-process over real HTTP against the fake e-Kinerja service with its model of one
// employee (fixtures/pegawai.json) and the fake Gemini endpoint, for the planners' tests: the
// AI routes, the SKP builder and the quarter clone. The account's DevTools port has nothing
// listening, so e-Kinerja calls take the direct road with a cached token. Pauses are recorded,
// never slept, and a test can act at one (cancel the job at its third pause, ...).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/ekinerja_fake.h"
#include "fakes/ekinerja_model.h"
#include "fakes/gemini_fake.h"
#include "support/ekinerja_app.h"
#include "support/test_app.h"
#include "util/json.h"

namespace sembrani::testing {

struct RecordedPauses {
  std::mutex mu;
  std::vector<std::chrono::milliseconds> seen;
  std::function<void(std::size_t)> at_pause;  // called with the pause's number, from 1

  std::vector<std::chrono::milliseconds> list();
};

class PlannerApp {
 public:
  // `settings` changes the built-in settings before the program starts (the fakes' origins are
  // set already).
  explicit PlannerApp(Clock clock = {}, const std::function<void(BuiltinSettings&)>& settings = {});
  ~PlannerApp();

  // One local API request over HTTP; a body is sent as JSON.
  ApiAnswer call(const std::string& method, const std::string& path,
                 const std::optional<json>& body = std::nullopt) const;
  // Stores the Gemini key as the settings route does (encrypted).
  void set_gemini_key(const std::string& key);
  // Polls the job until it has ended (failing the test after 30 s) and gives its status reply.
  json wait_job(const std::string& job_id) const;
  // POST /api/jobs/cancel for the job, from any thread.
  void cancel_job(const std::string& job_id) const;
  // The requests under /api/ the fake received, as "METHOD target" lines.
  std::vector<std::string> sent() const;
  // The bodies of the requests with this method whose decoded path is `path`.
  std::vector<json> bodies(const std::string& method, const std::string& path) const;

  std::string account_id;
  std::int64_t port = 0;
  std::shared_ptr<RecordedPauses> pauses = std::make_shared<RecordedPauses>();
  fakes::FakeEkinerja fake;
  fakes::EkinerjaModel model;
  fakes::FakeGemini gemini;
  std::unique_ptr<TestApp> app;
};

}  // namespace sembrani::testing
