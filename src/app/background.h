// The server's background tasks, started once the port is bound and before it is reported.
#pragma once

namespace sembrani::app {

struct AppState;

void start_background_tasks(AppState& app);

}  // namespace sembrani::app
