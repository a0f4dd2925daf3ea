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
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
using sembrani::BuiltinSettings;

constexpr const char* kUsage =
    "usage: test_server --data-dir DIR [--port N] [--ekinerja-origin URL]\n"
    "                   [--ekinerja-domain D] [--sso-origin URL] [--sso-host H]\n"
    "                   [--portal-host H] [--config-server URL] [--config-key B64]\n"
    "                   [--browser PATH] [--gemini-origin URL]\n"
    "Every origin not given points at an address nothing serves; --port 0 (the default)\n"
    "takes a free port.\n";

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

}  // namespace

int main(int argc, char** argv) {
  BuiltinSettings settings = sembrani::testing::test_settings();
  std::optional<fs::path> data_dir;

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

  sembrani::app::StartupOptions options;
  options.settings = std::move(settings);
  options.folders = sembrani::app::Folders{data_dir->parent_path(), *data_dir};
  options.on_listening = [](std::uint16_t port) {
    std::printf("PORT %u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
  };
  return sembrani::app::run(options);
}
