#include "app/background.h"

#include <thread>

#include "app/app_state.h"
#include "cdp/renewal.h"
#include "db/daily_copy.h"
#include "updater/remote_config.h"

namespace sembrani::app {

updater::ConfigTargets config_targets(AppState& app) {
  return {app.remote, app.holidays, app.settings.ekinerja_domain};
}

void start_background_tasks(AppState& app) {
  // The one-time configuration check runs on its own thread so a slow configuration server never
  // holds up the port report; its status is read later through the update routes.
  try {
    std::thread([&app] {
      try {
        (void)updater::check_remote_config(app.updater, config_targets(app), app.clock);
      } catch (...) {
      }
    }).detach();
  } catch (...) {
    // No thread to be had: the user can still check from the settings screen.
  }
  // The token-renewal loop: one thread for the program's life; its first tick comes at once.
  try {
    std::thread([&app] {
      cdp::token_refresh_loop(app.storage, app.cdp, app.bg_refresh_errors);
    }).detach();
  } catch (...) {
    // No thread to be had: sign-ins then last as long as the browser tab.
  }
}

void start_daily_copy(const db::Storage& storage, const Clock& clock) {
  if (storage.created) return;
  try {
    std::thread([storage, clock] {
      try {
        (void)db::make_daily_db_copy(storage, clock);  // best effort: a failure shows nowhere
      } catch (...) {
      }
    }).detach();
  } catch (...) {
    // No thread to be had: the next start makes the copy.
  }
}

}  // namespace sembrani::app
