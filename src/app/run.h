// The start-up sequence, on the main thread: data folder, storage (schema, migrations and the
// default account in one transaction), remote configuration cache, AppState, server thread, wait
// for its port; then the day's database copy on a thread of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/settings.h"
#include "shell/desktop.h"

namespace sembrani::app {

struct AppState;

// The fixed messages of the server thread's fatal ends.
inline constexpr const char* kPortUnavailable = "Gagal membuka port lokal";
inline constexpr const char* kServerNotStarted = "Server lokal gagal dimulai";
inline constexpr const char* kServerStopped = "Server lokal berhenti";
// The start's end when the storage cannot be opened; the storage's own message follows.
inline constexpr const char* kStorageNotReady = "Gagal menyiapkan penyimpanan lokal Sembrani: ";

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
  // only serves (the test entry point). The window module is loaded only when there is a display.
  std::optional<shell::DesktopOptions> desktop;
};

// Runs the program; returns only if the desktop shell's loop returns. Fatal start-up failures
// end the process with a fixed message on stderr.
int run(const StartupOptions& options = {});

// Ends the process at once: the message and a line end on stderr, exit code 101.
[[noreturn]] void fatal(const std::string& message);

// The server thread's body: bind, start the background tasks, send the port, serve. It never
// returns: a failure to listen, the server stopping and anything thrown on the way end the
// process through fatal with one of the messages above.
[[noreturn]] void server_thread_main(AppState& app,
                                     const std::function<void(std::uint16_t)>& send_port);

}  // namespace sembrani::app
