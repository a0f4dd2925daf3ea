// The desktop shell: one GTK window "main" with a WebKitGTK view on the local server's page, a
// tray icon (AppIndicator) with "Buka Sembrani" and "Keluar Sepenuhnya", close-to-tray, and the
// hand-over from a second copy. Without a display the program keeps serving and says where.
//
// Threads: everything here runs on the main thread inside the GTK loop, except run_on_main,
// which any thread may call. Quitting leaves the loop and ends the process with _exit(0), so no
// destructor races a job or the server thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/single_instance.h"

namespace sembrani::shell {

namespace fs = std::filesystem;

inline constexpr const char* kAppId = "id.rantaulabs.sembrani";
inline constexpr const char* kProductName = "Sembrani";
inline constexpr const char* kTrayShowLabel = "Buka Sembrani";
inline constexpr const char* kTrayQuitLabel = "Keluar Sepenuhnya";

// What the shell may be told beyond the address; the defaults are the shipped program's. Tests
// replace the hooks that would otherwise reach outside the program (the system browser, the
// print dialog) and learn when the page is painted.
struct DesktopOptions {
  // The window's page; empty: the local server's own page.
  std::string start_url;
  // Default: the user's download folder (XDG), else ~/Downloads.
  std::optional<fs::path> download_dir;
  // Default: the system's handler for the link (the user's browser).
  std::function<void(const std::string& uri)> open_external;
  // Default: the print dialog for the page.
  std::function<void()> print;
  // After a download has been written, with its path.
  std::function<void(const fs::path&)> downloaded;
  // Once, when the first page has loaded and painted a frame.
  std::function<void(const std::string& uri)> painted;
};

// "http://127.0.0.1:<port>".
std::string local_url(std::uint16_t port);

// The line written to stderr when there is no display.
std::string no_display_line(std::uint16_t port);

// Runs the shell for the rest of the process: the window and tray when a display can be opened,
// else the no-display line and serving on. Serves the hand-over socket of the guard either way.
[[noreturn]] void run_shell(const InstanceGuard& guard, std::uint16_t port,
                            const fs::path& data_dir, DesktopOptions options);

// Posts work to the shell's main loop; a no-op when no loop runs.
void run_on_main(std::function<void()> work);

// Main-thread operations of the running shell (the handlers' bodies; tests call them through
// run_on_main).
void show_main_window();
void request_close_main_window();  // as the window's close button does
void on_tray_menu_event(std::string_view id);
bool main_window_visible();
std::string main_view_uri();
int related_window_count();
// Writes what the main view shows as a PNG file; done gets whether it worked.
void snapshot_main_view(const fs::path& png, std::function<void(bool)> done);
// Runs a script in the main view; done gets its value as JSON, or "ERROR <message>".
void evaluate_in_main_view(const std::string& script, std::function<void(std::string)> done);

}  // namespace sembrani::shell
