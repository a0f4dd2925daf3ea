// The program's background work: the server's tasks, started once the port is bound and before
// it is reported, and the day's database copy, started once the port is out. Each runs on a
// detached thread behind a catch-all; none of them can end the program.
#pragma once

#include "db/storage.h"
#include "updater/remote_config.h"
#include "util/time.h"

namespace sembrani::app {

struct AppState;

// What a verified remote configuration changes in the program's state.
updater::ConfigTargets config_targets(AppState& app);

void start_background_tasks(AppState& app);

// Makes the day's copy and rotates the old ones on a thread of its own, through a connection of
// its own. Skipped for a database this start created: it holds nothing yet.
void start_daily_copy(const db::Storage& storage, const Clock& clock);

}  // namespace sembrani::app
