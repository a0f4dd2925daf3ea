// The test entry point: the program's real start-up without the desktop shell, on a data folder
// the caller gives and with the built-in settings pointed at local fakes. Prints "PORT <n>" once
// the server listens and runs until it is killed.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/run.h"
#include "db/storage.h"
#include "fakes/chromium.h"
#include "platform/platform.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
using sembrani::BuiltinSettings;

constexpr const char* kUsage =
    "usage: test_server --data-dir DIR [--port N] [--ekinerja-origin URL]\n"
    "                   [--ekinerja-domain D] [--sso-origin URL] [--sso-host H]\n"
    "                   [--portal-host H] [--config-server URL] [--config-key B64]\n"
    "                   [--browser PATH] [--headless-browser PATH --browser-pids FILE]\n"
    "                   [--cdp-port N] [--gemini-origin URL]\n"
    "Every origin not given points at an address nothing serves; --port 0 (the default)\n"
    "takes a free port. --headless-browser: the browser the launch route starts is PATH,\n"
    "headless with the test flags and a HOME of its own, and each started browser's pid is\n"
    "appended to FILE. --cdp-port: the first account's DevTools port instead of 9223.\n";

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "test_server: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// An origin without a trailing "/", as the built-in settings hold it.
std::string origin_flag(std::string_view flag, std::string value) {
  if (!value.starts_with("http://") && !value.starts_with("https://"))
    usage_error(std::string(flag) + " needs an http:// or https:// URL, not \"" + value + "\"");
  while (value.ends_with('/')) value.pop_back();
  return value;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The launch route starts its browser detached and keeps no handle, and its arguments open a
// window. A test machine has no display, and the test must end that browser by its pid: so the
// route is pointed at this wrapper, which records its own pid (exec keeps it: the pid is the
// browser's) and runs the browser headless with the flags of every browser test, its HOME in
// the program folder rather than the user's.
fs::path write_headless_wrapper(const fs::path& folder, const fs::path& browser,
                                const fs::path& pid_file) {
  std::string flags;
  for (const auto& arg : sembrani::fakes::chromium_args(folder / "unused")) {
    if (arg == sembrani::fakes::kChromiumPath || arg.starts_with("--user-data-dir=")) continue;
    flags += " " + shell_quoted(arg);
  }
  const fs::path home = folder / "browser-home";
  std::string script = "#!/bin/sh\n";
  script += "echo $$ >> " + shell_quoted(pid_file.string()) + "\n";
  script += "HOME=" + shell_quoted(home.string()) + "\nexport HOME\n";
  script += "exec " + shell_quoted(browser.string()) + flags + " \"$@\"\n";
  const fs::path wrapper = folder / "headless-browser";
  if (auto made = sembrani::platform::create_private_dir(home); !made)
    usage_error("cannot create " + home.string() + ": " + made.error());
  if (auto written = sembrani::platform::write_private_file(wrapper, script, false); !written)
    usage_error("cannot write " + wrapper.string() + ": " + written.error());
  fs::permissions(wrapper, fs::perms::owner_all, fs::perm_options::replace);
  return wrapper;
}

}  // namespace

int main(int argc, char** argv) {
  BuiltinSettings settings = sembrani::testing::test_settings();
  std::optional<fs::path> data_dir;
  std::optional<fs::path> headless_browser, browser_pids;
  std::optional<unsigned> cdp_port;

  std::map<std::string_view, std::function<void(std::string)>> flags = {
      {"--data-dir",
       [&](std::string v) {
         if (v.empty()) usage_error("--data-dir needs a folder");
         fs::path p = fs::absolute(v).lexically_normal();
         if (p.filename().empty()) p = p.parent_path();
         if (p == p.root_path()) usage_error("--data-dir needs a folder below the root");
         data_dir = p;
       }},
      {"--port",
       [&](std::string v) {
         unsigned port = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
         if (ec != std::errc() || end != v.data() + v.size() || port > 65535)
           usage_error("--port needs a number from 0 to 65535, not \"" + v + "\"");
         settings.preferred_port = static_cast<std::uint16_t>(port);
       }},
      {"--ekinerja-origin",
       [&](std::string v) { settings.ekinerja_origin = origin_flag("--ekinerja-origin", v); }},
      {"--ekinerja-domain", [&](std::string v) { settings.ekinerja_domain = std::move(v); }},
      {"--sso-origin",
       [&](std::string v) { settings.sso_origin = origin_flag("--sso-origin", v); }},
      {"--sso-host", [&](std::string v) { settings.sso_host = std::move(v); }},
      {"--portal-host", [&](std::string v) { settings.portal_host = std::move(v); }},
      {"--config-server",
       [&](std::string v) { settings.config_server_url = origin_flag("--config-server", v); }},
      {"--config-key", [&](std::string v) { settings.config_verify_key = std::move(v); }},
      {"--browser", [&](std::string v) { settings.browser_path = fs::path(v); }},
      {"--headless-browser", [&](std::string v) { headless_browser = fs::absolute(v); }},
      {"--browser-pids", [&](std::string v) { browser_pids = fs::absolute(v); }},
      {"--cdp-port",
       [&](std::string v) {
         unsigned port = 0;
         auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
         if (ec != std::errc() || end != v.data() + v.size() || port == 0 || port > 65535)
           usage_error("--cdp-port needs a number from 1 to 65535, not \"" + v + "\"");
         cdp_port = port;
       }},
      {"--gemini-origin",
       [&](std::string v) { settings.gemini_origin = origin_flag("--gemini-origin", v); }},
  };

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string value;
    bool inline_value = false;
    if (auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
      value = std::string(arg.substr(eq + 1));
      arg = arg.substr(0, eq);
      inline_value = true;
    }
    auto it = flags.find(arg);
    if (it == flags.end()) usage_error("unknown argument \"" + std::string(argv[i]) + "\"");
    if (!inline_value) {
      if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
      value = argv[++i];
    }
    it->second(std::move(value));
  }
  if (!data_dir) usage_error("--data-dir is required");
  if (headless_browser.has_value() != browser_pids.has_value())
    usage_error("--headless-browser and --browser-pids go together");
  if (headless_browser)
    settings.browser_path =
        write_headless_wrapper(data_dir->parent_path(), *headless_browser, *browser_pids);
  if (cdp_port)
    if (auto set = sembrani::testing::set_first_account_port(data_dir->parent_path(), *data_dir,
                                                             *cdp_port);
        !set)
      // The flags were fine: a storage that cannot be opened ends the start as it would in the
      // program, without the usage text.
      sembrani::app::fatal(sembrani::app::kStorageNotReady + set.error());

  sembrani::app::StartupOptions options;
  options.settings = std::move(settings);
  options.folders = sembrani::app::Folders{data_dir->parent_path(), *data_dir};
  options.on_listening = [](std::uint16_t port) {
    std::printf("PORT %u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
  };
  return sembrani::app::run(options);
}
