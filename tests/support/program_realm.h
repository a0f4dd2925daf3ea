// The program as a process of its own (the test entry points test_server and test_desktop)
// against the fake e-Kinerja service with its model of one employee, reached through a real
// headless Chromium on the fake's signed-in page: for tests that end the program abruptly (SIGKILL
// by its pid, a quit from the tray) while a job runs, start it again on the same data folder, and
// compare the send history with what the fake holds.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "fakes/ekinerja_model.h"
#include "support/child_process.h"
#include "support/ekinerja_app.h"
#include "util/json.h"

namespace sembrani::testing {

// The fake with the model of fixtures/pegawai.json and a browser on its page. The model outlives
// the fake, and the fake the browser.
struct BrowserRealm {
  BrowserRealm();

  // The flags that point the program at this fake and its first account at this browser.
  std::vector<std::string> program_flags() const;
  // The ids of the records the fake holds now that it did not hold at the start.
  std::set<std::string> created_ids() const;
  // An answer that comes back only when the fake goes (hold_after's answer for a write the
  // program is still waiting for when it ends); it changes nothing.
  static fakes::Answer never_answered();

  fakes::EkinerjaModel model;
  fakes::FakeEkinerja fake;
  fakes::Chromium browser;
  std::set<std::string> initial_ids;
};

// The ids of every object in a model store, wherever it sits.
std::set<std::string> store_ids(const json& store);

// One running test_server on a data folder, pointed at the realm.
class ProgramProcess {
 public:
  ProgramProcess(const std::filesystem::path& data_dir, const BrowserRealm& realm);

  std::uint16_t port() const { return port_; }
  pid_t pid() const { return process_->pid(); }
  ChildProcess& process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t port_ = 0;
};

// The body of POST /api/daily/push for this many rows of one day in the model's daily period.
json daily_push_body(int rows);

// Local API requests to a program on this port (a body goes as JSON).
ApiAnswer local_call(std::uint16_t port, const std::string& method, const std::string& path,
                     const std::optional<json>& body = std::nullopt);
// Polls GET /api/jobs/status until the job has ended (failing the test after 60 s): the job.
json wait_local_job(std::uint16_t port, const std::string& job_id);

// Polls until `done` is true; false (and a test failure naming `what`) after the time-out.
bool eventually(const std::function<bool()>& done, const std::string& what,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// Ends the process at once (SIGKILL to its pid) and reaps it.
void kill_now(ChildProcess& process);

// The ids of the records every batch of the data folder's send history holds, read from its
// database file (read-only, while the program may run).
std::set<std::string> history_ids(const std::filesystem::path& data_dir);

// What a restarted program must show after a job was cut short: its history lists exactly the
// records the fake holds of those created (at least `at_least` of them), and undoing every batch
// it lists ends done and leaves none of them on the fake.
void expect_history_holds_what_exists_and_undoes_it(const BrowserRealm& realm,
                                                    const std::filesystem::path& data_dir,
                                                    std::size_t at_least);

}  // namespace sembrani::testing
