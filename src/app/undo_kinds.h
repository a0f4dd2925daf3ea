// The one place where every feature's record kinds meet the send history: the undo registry the
// program runs with, filled once when AppState is built.
#pragma once

#include "jobs/undo_registry.h"

namespace sembrani::app {

jobs::UndoRegistry undo_registry();

}  // namespace sembrani::app
