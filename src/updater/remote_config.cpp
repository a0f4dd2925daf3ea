#include "updater/remote_config.h"

#include "app/app_state.h"

namespace sembrani::updater {

void load_cached_remote_config(app::AppState&) {}

}  // namespace sembrani::updater
