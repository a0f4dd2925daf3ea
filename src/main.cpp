#include "app/run.h"

int main() {
  sembrani::app::StartupOptions options;
  options.desktop.emplace();  // the window, the tray and one copy per data folder
  return sembrani::app::run(options);
}
