// The desktop test entry point: the program's real start-up with the desktop shell (window,
// tray, single instance; the window module is looked for beside this program, as the program
// does) on a data folder the caller gives, with the hooks that would reach outside the program
// (system browser, print dialog) replaced by lines on stdout. A test drives it through a control
// FIFO, one command a line; every answer and event is one stdout line:
//   PORT <n>            the server listens (before the shell starts)
//   PAINTED <uri>       the first page has painted
//   EXTERNAL <uri>      a link went to the system browser
//   PRINT               the page asked to print
//   DOWNLOAD <path>     a download was written
// Commands: "state" -> "STATE visible|hidden", "uri" -> "URI <uri>", "windows" -> "WINDOWS <n>",
// "close" (the window's close button), "tray show", "tray quit", "busy" (a detached worker that
// keeps allocating and taking a lock until the process ends, as a job thread does) -> "BUSY",
// "js <script>" -> "JS <json>", "snapshot <png>" -> "SNAPSHOT ok|failed".
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/run.h"
#include "shell/desktop.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
namespace shell = sembrani::shell;

std::mutex g_out_mutex;

void say(const std::string& line) {
  std::lock_guard lock(g_out_mutex);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr,
               "test_desktop: %s\nusage: test_desktop --data-dir DIR [--port N] [--start-url URL]"
               " [--download-dir DIR] [--control FIFO] [--ekinerja-origin URL] [--cdp-port N]\n",
               message.c_str());
  std::exit(2);
}

// Runs work with the window module's operations on the shell's main loop; nothing before the
// window is open (or without one).
void on_main(std::function<void(const shell::DesktopWindow&)> work) {
  const shell::DesktopWindow* window = shell::desktop_window();
  if (window) window->run_on_main([window, work = std::move(work)] { work(*window); });
}

void handle_command(const std::string& line) {
  if (line == "state") {
    on_main([](const shell::DesktopWindow& w) {
      say(std::string("STATE ") + (w.main_window_visible() ? "visible" : "hidden"));
    });
  } else if (line == "uri") {
    on_main([](const shell::DesktopWindow& w) { say("URI " + w.main_view_uri()); });
  } else if (line == "windows") {
    on_main([](const shell::DesktopWindow& w) {
      say("WINDOWS " + std::to_string(w.related_window_count()));
    });
  } else if (line == "close") {
    on_main([](const shell::DesktopWindow& w) { w.request_close_main_window(); });
  } else if (line.starts_with("tray ")) {
    std::string id = line.substr(5);
    on_main([id](const shell::DesktopWindow& w) { w.on_tray_menu_event(id); });
  } else if (line.starts_with("snapshot ")) {
    fs::path png = line.substr(9);
    on_main([png](const shell::DesktopWindow& w) {
      w.snapshot_main_view(png, [](bool ok) { say(ok ? "SNAPSHOT ok" : "SNAPSHOT failed"); });
    });
  } else if (line == "busy") {
    std::thread([] {
      static std::mutex work_mutex;
      static std::string log;
      for (;;) {
        std::lock_guard lock(work_mutex);
        log.assign(4096, 'x');
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }).detach();
    say("BUSY");
  } else if (line.starts_with("js ")) {
    std::string script = line.substr(3);
    on_main([script](const shell::DesktopWindow& w) {
      w.evaluate_in_main_view(script, [](std::string v) { say("JS " + v); });
    });
  }
}

void read_control(const fs::path& fifo) {
  std::thread([fifo] {
    for (;;) {
      // Opening blocks until the test opens its end; reopen when it closes it.
      FILE* in = std::fopen(fifo.c_str(), "r");
      if (!in) return;
      char buf[8192];
      while (std::fgets(buf, sizeof buf, in)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        handle_command(line);
      }
      std::fclose(in);
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  sembrani::BuiltinSettings settings = sembrani::testing::test_settings();
  std::optional<fs::path> data_dir, control;
  unsigned cdp_port = 0;
  shell::DesktopOptions desktop;
  desktop.open_external = [](const std::string& uri) { say("EXTERNAL " + uri); };
  desktop.print = [] { say("PRINT"); };
  desktop.downloaded = [](const fs::path& p) { say("DOWNLOAD " + p.string()); };
  desktop.painted = [](const std::string& uri) { say("PAINTED " + uri); };

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) usage_error(arg + " needs a value");
    std::string value = argv[++i];
    if (arg == "--data-dir") {
      data_dir = fs::absolute(value).lexically_normal();
    } else if (arg == "--port") {
      unsigned port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port > 65535)
        usage_error("--port needs a number from 0 to 65535");
      settings.preferred_port = static_cast<std::uint16_t>(port);
    } else if (arg == "--start-url") {
      desktop.start_url = value;
    } else if (arg == "--download-dir") {
      desktop.download_dir = fs::path(value);
    } else if (arg == "--control") {
      control = fs::path(value);
    } else if (arg == "--ekinerja-origin") {
      settings.ekinerja_origin = value;
    } else if (arg == "--cdp-port") {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), cdp_port);
      if (ec != std::errc() || end != value.data() + value.size() || cdp_port == 0 ||
          cdp_port > 65535)
        usage_error("--cdp-port needs a number from 1 to 65535");
    } else {
      usage_error("unknown argument \"" + arg + "\"");
    }
  }
  if (!data_dir || data_dir->filename().empty()) usage_error("--data-dir is required");
  if (cdp_port != 0)
    if (auto set =
            sembrani::testing::set_first_account_port(data_dir->parent_path(), *data_dir, cdp_port);
        !set)
      usage_error(set.error());
  if (control) read_control(*control);

  sembrani::app::StartupOptions options;
  options.settings = std::move(settings);
  options.folders = sembrani::app::Folders{data_dir->parent_path(), *data_dir};
  options.on_listening = [](std::uint16_t port) { say("PORT " + std::to_string(port)); };
  options.desktop = std::move(desktop);
  return sembrani::app::run(options);
}
