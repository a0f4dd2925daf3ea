// The program's shared state, whole only here in app: the route table hands each module's
// handlers the narrow context of the parts they use, and jobs and background tasks get the parts
// as well. Created once at start-up and never destroyed (the program ends with _Exit), so
// references to it stay valid on every thread. Every shared member carries its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "app/undo_kinds.h"
#include "cdp/context.h"
#include "cdp/origin.h"
#include "daily/holidays.h"
#include "db/storage.h"
#include "jobs/job_types.h"
#include "jobs/jobs.h"
#include "jobs/undo_registry.h"
#include "skp/print_pages.h"
#include "updater/update_types.h"
#include "util/guarded.h"
#include "util/http_client.h"
#include "util/random.h"
#include "util/settings.h"
#include "util/time.h"

namespace sembrani::app {

struct AppState {
  AppState(BuiltinSettings s, db::Storage st, Clock c = {}, Sleeper sl = real_sleeper(),
           RandomSource rnd = real_random_source())
      : settings(std::move(s)),
        clock(std::move(c)),
        sleeper(std::move(sl)),
        random(std::move(rnd)),
        storage(std::move(st)),
        updater(storage.data_dir, {settings.config_server_url, settings.config_verify_key}),
        remote(settings.ekinerja_origin),
        cdp{HttpClient(std::chrono::seconds(20)), {}, settings, remote, clock, sleeper} {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The job parts: what a route that starts a job hands to its body.
  jobs::JobEnv job_env() { return {jobs, clock, sleeper, random}; }

  const BuiltinSettings settings;
  const Clock clock;
  const Sleeper sleeper;      // pauses of jobs and retries
  const RandomSource random;  // the lengths of jobs' pauses
  db::Storage storage;
  updater::UpdaterHandle updater;
  cdp::RemoteValues remote;
  daily::HolidayOverride holidays;  // the remote configuration's, laid over the built-in calendar
  cdp::CdpContext cdp;
  Guarded<jobs::JobRegistry> jobs;
  const jobs::UndoRegistry undo_kinds = app::undo_registry();     // every feature's record kinds
  Guarded<std::map<std::string, std::string>> bg_refresh_errors;  // account id -> message
  HttpClient ai_client{std::chrono::seconds(30)};
  Guarded<skp::PrintPreviews> print_previews;  // print pages kept for their sandboxed preview
  std::atomic<std::uint16_t> port{0};
};

}  // namespace sembrani::app
