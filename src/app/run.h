// The start-up sequence, on the main thread: data folder, storage, daily copy, remote
// configuration cache, AppState, server thread, wait for its port.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/settings.h"
#include "shell/desktop.h"

namespace sembrani::app {

namespace fs = std::filesystem;

struct Folders {
  fs::path base;
  fs::path data;
};

// The program folder's "data" when it can be created and written (probe file ".write-probe"),
// else <per-user folder>/Sembrani/data, else <private temporary folder>/Sembrani/data. The data
// folder is made private (0700).
Folders choose_data_folder(const fs::path& program_dir,
                           const std::function<std::optional<fs::path>()>& user_data_dir,
                           const std::function<std::optional<fs::path>()>& temp_dir);

struct StartupOptions {
  BuiltinSettings settings = shipped_settings();
  // Where the program lives (its data folder goes beside it); default: the running program's.
  std::optional<fs::path> program_dir;
  // Skips the folder choice and uses these folders (the test entry point).
  std::optional<Folders> folders;
  // Called on the main thread once the server listens.
  std::function<void(std::uint16_t port)> on_listening;
  // The desktop shell with its single-instance guard (the shipped program); none: the program
  // only serves (the test entry point).
  std::optional<shell::DesktopOptions> desktop;
};

// Runs the program; returns only if the desktop shell's loop returns. Fatal start-up failures
// end the process with a fixed message on stderr.
int run(const StartupOptions& options = {});

[[noreturn]] void fatal(const std::string& message);

}  // namespace sembrani::app
