#include "app/undo_kinds.h"

#include "daily/calls.h"
#include "renaksi/calls.h"
#include "skp/calls.h"

namespace sembrani::app {

jobs::UndoRegistry undo_registry() {
  jobs::UndoRegistry registry;
  // A feature that creates a new kind of record on e-Kinerja adds its registration here.
  daily::register_undo_kinds(registry);
  renaksi::register_undo_kinds(registry);
  skp::register_undo_kinds(registry);
  return registry;
}

}  // namespace sembrani::app
