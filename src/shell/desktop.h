// The desktop shell: one GTK window "main" with a WebKitGTK view on the local server's page, a
// tray icon (AppIndicator) with "Buka Sembrani" and "Keluar Sepenuhnya", close-to-tray, and the
// hand-over from a second copy. Without a display the program keeps serving and says where.
//
// The window lives in a module of its own (kDesktopModuleFile, built from desktop.cpp with GTK,
// WebKitGTK and AppIndicator linked into it) that the program opens with dlopen only when there
// is a display, after the server answers. The program itself links none of those libraries:
// they are about 150 shared objects, and relocating them before main made every start, also one
// without a display, an order of magnitude slower than the server's own. The functions below
// are the program's side (desktop_loader.cpp); DesktopWindow is what the module offers.
//
// Threads: the module's operations run on the main thread inside the GTK loop, except
// run_on_main, which any thread may call. Quitting leaves the loop and ends the process with
// _exit(0), so no destructor races a job or the server thread.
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

// The window module's file name, looked for only in the running program's own folder.
inline constexpr const char* kDesktopModuleFile = "sembrani-desktop.so";
// Its one exported symbol: const DesktopWindow* (const char* build), null when the build differs.
inline constexpr const char* kDesktopModuleEntry = "sembrani_desktop_window";
// The program and its module pass C++ objects to each other, so they must come from one build:
// the version and this number, raised whenever DesktopWindow or DesktopOptions change.
inline constexpr int kDesktopInterface = 1;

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

// The module's operations. All but run_on_main are for the main thread; those after show are
// what the desktop test entry point drives (the handlers' bodies, called through run_on_main).
struct DesktopWindow {
  // Opens the display and builds the window, the view and the tray; false when no display can
  // be opened, and then nothing was built.
  bool (*open)(std::uint16_t port, const fs::path& data_dir, DesktopOptions options);
  // The GTK loop, until "Keluar Sepenuhnya".
  void (*run)();
  // Posts work to the loop (any thread); a no-op before open has succeeded.
  void (*run_on_main)(std::function<void()> work);
  void (*show_main_window)();
  void (*request_close_main_window)();  // as the window's close button does
  void (*on_tray_menu_event)(std::string_view id);
  bool (*main_window_visible)();
  std::string (*main_view_uri)();
  int (*related_window_count)();
  // Writes what the main view shows as a PNG file; done gets whether it worked.
  void (*snapshot_main_view)(const fs::path& png, std::function<void(bool)> done);
  // Runs a script in the main view; done gets its value as JSON, or "ERROR <message>".
  void (*evaluate_in_main_view)(const std::string& script, std::function<void(std::string)> done);
};

// "<version>/<kDesktopInterface>": what the module must have been built as. Both sides pass
// their own SEMBRANI_VERSION.
inline std::string desktop_build_id(std::string_view version) {
  return std::string(version) + "/" + std::to_string(kDesktopInterface);
}

// "http://127.0.0.1:<port>".
inline std::string local_url(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

// The line written to stderr when there is no display.
std::string no_display_line(std::uint16_t port);

// The line written to stderr when a display is there but the window module cannot be used.
std::string module_failure_line(const std::string& why);

// The window module beside the program, opened once; none (with why) when it is missing, cannot
// be loaded or is of another build.
struct LoadedModule {
  const DesktopWindow* window = nullptr;
  std::string why;
};
LoadedModule load_desktop_module(const fs::path& program_dir);

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY set and not empty). Only
// then is the window module loaded; GTK itself decides whether the display can be opened.
bool display_named();

// Runs the shell for the rest of the process: the window and tray when a display is named, the
// module loads and the display opens; else the no-display line (after the module's failure line,
// when that was the reason) and serving on. Serves the hand-over socket of the guard either way.
[[noreturn]] void run_shell(const InstanceGuard& guard, std::uint16_t port,
                            const fs::path& data_dir, DesktopOptions options);

// The window module's operations once run_shell has opened its window; null before that and on
// the no-display road. Any thread.
const DesktopWindow* desktop_window();

}  // namespace sembrani::shell
