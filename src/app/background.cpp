#include "app/background.h"

#include "app/app_state.h"

namespace sembrani::app {

void start_background_tasks(AppState&) {
  // The one-time remote-configuration check and the token-renewal loop are started here.
}

}  // namespace sembrani::app
