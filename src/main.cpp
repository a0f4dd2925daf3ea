#include "app/run.h"
#include "shell/desktop.h"

int main() {
  sembrani::app::StartupOptions options;
  options.desktop.emplace();  // the window, the tray and one copy per data folder
  options.run_shell = sembrani::shell::run_shell;
  return sembrani::app::run(options);
}
