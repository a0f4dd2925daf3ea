#include "app/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <thread>

#include "app/app_state.h"
#include "app/background.h"
#include "app/routes.h"
#include "db/storage.h"
#include "http/server.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/single_instance.h"
#include "updater/remote_config.h"

namespace sembrani::app {

namespace {

// Only that a file can be made and written here matters, so the probe is not synced: it is
// deleted at once, and a sync would cost a disk flush on every start.
bool can_write_file(const fs::path& probe) {
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool written = ::write(fd, "ok", 2) == 2;
  bool closed = ::close(fd) == 0;
  ::unlink(probe.c_str());  // a probe that cannot be deleted does not matter
  return written && closed;
}

}  // namespace

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

Folders choose_data_folder(const fs::path& program_dir,
                           const std::function<std::optional<fs::path>()>& user_data_dir,
                           const std::function<std::optional<fs::path>()>& temp_dir) {
  fs::path candidate = program_dir / "data";
  if (platform::create_private_dir(candidate) && can_write_file(candidate / ".write-probe"))
    return {program_dir, candidate};
  std::optional<fs::path> root = user_data_dir();
  if (!root) root = temp_dir();
  fs::path base = (root ? *root : fs::temp_directory_path()) / "Sembrani";
  fs::path data = base / "data";
  (void)platform::create_private_dir(data);  // a failure here is reported by the storage step
  return {base, data};
}

void server_thread_main(AppState& app, const std::function<void(std::uint16_t)>& send_port) {
  bool serving = false;
  try {
    http::LocalServer server(app.port, http::Router(route_table(app)));
    auto port = server.bind(app.settings.preferred_port);
    if (!port) fatal(kPortUnavailable);
    start_background_tasks(app);
    send_port(*port);
    serving = true;
    server.serve();
    // The server only returns when it cannot go on listening: nothing is left to run. Ended here,
    // before the server's destructor would wait for its workers.
    fatal(kServerStopped);
  } catch (...) {
    // Whatever ends this thread ends the program, with its message rather than std::terminate.
    fatal(serving ? kServerStopped : kServerNotStarted);
  }
}

namespace {

[[noreturn]] void run_unguarded(const StartupOptions& options) {
  Clock clock;
  fs::path program_dir = options.program_dir.value_or(platform::program_dir());
  const platform::Environment env;
  Folders folders = options.folders ? *options.folders
                                    : choose_data_folder(
                                          program_dir, [&] { return platform::user_data_dir(env); },
                                          [&] { return platform::private_temp_dir(env); });
  if (options.folders) (void)platform::create_private_dir(folders.data);

  // --- desktop shell: single instance --------------------------------------------------------
  // Before the storage, the server and the sign-in renewal start: a second copy hands "show" to
  // the first and ends here, having opened no database, bound no port and renewed no sign-in.
  std::optional<shell::InstanceGuard> instance;
  if (options.desktop) instance = shell::claim_single_instance_or_exit(folders.data);
  // --- end desktop shell ---------------------------------------------------------------------

  auto storage = db::init_storage(folders.base, folders.data, clock);
  if (!storage) fatal(kStorageNotReady + storage.error());

  // Never destroyed: every thread may hold references into it until the process ends.
  auto* app = new AppState(options.settings, std::move(*storage), clock);
  updater::load_cached_remote_config(app->updater, config_targets(*app));

  auto port_channel = std::make_shared<std::promise<std::uint16_t>>();
  auto port_future = port_channel->get_future();
  try {
    std::thread([app, port_channel] {
      server_thread_main(*app, [port_channel](std::uint16_t port) {
        try {
          port_channel->set_value(port);
        } catch (...) {
        }
      });
    }).detach();
  } catch (...) {
    fatal("failed to spawn thread");
  }
  std::uint16_t port = 0;
  try {
    port = port_future.get();
  } catch (...) {
    fatal(kServerNotStarted);
  }
  if (options.on_listening) options.on_listening(port);
  // The day's copy waits until the port is out, so a large database never holds up the start.
  start_daily_copy(app->storage, app->clock);

  // --- desktop shell: window and tray (or, without a display, the address on stderr) ---------
  if (options.desktop) shell::run_shell(*instance, port, folders.data, *options.desktop);
  // --- end desktop shell ---------------------------------------------------------------------

  // Without the shell (the test entry point) the main thread only keeps the program alive.
  for (;;) ::pause();
}

}  // namespace

int run(const StartupOptions& options) {
  try {
    run_unguarded(options);
  } catch (...) {
    fatal("Gagal menjalankan Sembrani");
  }
}

}  // namespace sembrani::app
