// The signed remote configuration: fetched from the maker's server, verified, applied to the
// remote values, cached in the data folder and reloaded at start.
#pragma once

namespace sembrani::app {
struct AppState;
}

namespace sembrani::updater {

// Start-up: applies a cached configuration whose signature verifies; anything else changes
// nothing. Never fails.
void load_cached_remote_config(app::AppState& app);

}  // namespace sembrani::updater
