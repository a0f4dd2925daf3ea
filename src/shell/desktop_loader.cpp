// The program's side of the desktop shell: the no-display road, and the window module opened
// from the program's own folder when a display is named.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/platform.h"
#include "shell/desktop.h"

namespace sembrani::shell {

namespace {

std::atomic<const DesktopWindow*> g_window{nullptr};

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

[[noreturn]] void serve_without_display(const InstanceGuard& guard, std::uint16_t port) {
  // A second start's "show" has no window to show: it gets the address again.
  serve_instance_requests(guard, [port] { say(no_display_line(port)); });
  say(no_display_line(port));
  for (;;) ::pause();
}

// One GET /api/health on a new loopback connection; whether the server answered (with any
// status: that its threads answer is what counts).
bool health_answered(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval limit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request =
      "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nConnection: close\r\n\r\n";
  char head[16] = {};
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size()) &&
            ::recv(fd, head, sizeof head - 1, MSG_WAITALL) == sizeof head - 1 &&
            std::string_view(head).starts_with("HTTP/1.1 ");
  ::close(fd);
  return ok;
}

// Waits (5 s at most) until the server has answered once. Loading the module holds the
// loader's locks for as long as it maps and relocates its libraries, and every thread the
// process starts meanwhile waits for them: a server still starting its threads would not answer
// before the window library has loaded.
void wait_until_serving(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!health_answered(port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

std::string no_display_line(std::uint16_t port) {
  return "Sembrani berjalan tanpa layar: buka " + local_url(port) + " di browser.";
}

std::string module_failure_line(const std::string& why) {
  return "Jendela Sembrani tidak dapat dimuat: " + why;
}

bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    auto value = platform::Environment::process_variable(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

LoadedModule load_desktop_module(const fs::path& program_dir) {
  // Only the program's own folder: a relative folder would be the working directory's, and
  // dlopen's search path (LD_LIBRARY_PATH, the cache) is not ours to trust.
  if (!program_dir.is_absolute()) return {nullptr, "folder program tidak diketahui"};
  const fs::path file = program_dir / kDesktopModuleFile;
  // The module is linked with -z now, so a symbol it lacks fails here rather than on its call.
  // It is never closed: GLib's types cannot be unloaded.
  void* handle = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    return {nullptr, error ? error : file.string()};
  }
  using Entry = const DesktopWindow* (*)(const char*);
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, kDesktopModuleEntry));
  if (!entry) return {nullptr, file.string() + ": tidak berisi " + kDesktopModuleEntry};
  const std::string build = desktop_build_id(SEMBRANI_VERSION);
  const DesktopWindow* window = entry(build.c_str());
  if (!window) return {nullptr, file.string() + ": dari build lain (perlu " + build + ")"};
  return {window, {}};
}

const DesktopWindow* desktop_window() {
  return g_window.load();
}

void run_shell(const InstanceGuard& guard, std::uint16_t port, const fs::path& data_dir,
               DesktopOptions options) {
  if (!display_named()) serve_without_display(guard, port);
  wait_until_serving(port);
  LoadedModule module = load_desktop_module(platform::program_dir());
  if (!module.window) {
    say(module_failure_line(module.why));
    serve_without_display(guard, port);
  }
  const DesktopWindow& window = *module.window;
  if (!window.open(port, data_dir, std::move(options))) serve_without_display(guard, port);
  g_window = &window;
  serve_instance_requests(guard, [&window] { window.run_on_main(window.show_main_window); });
  window.run();
  // Quit: nothing is saved on the way out, and no destructor may race a running job.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

}  // namespace sembrani::shell
