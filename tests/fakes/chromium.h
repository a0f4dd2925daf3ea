// A real headless Chromium for tests: Debian's chromium with a fresh temporary profile and HOME,
// a free DevTools port (read from the DevToolsActivePort file), opened on a given URL. The
// destructor ends the browser by its pid, waits for it and removes the profile. Helpers list,
// open, close and navigate targets and send raw DevTools commands to one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sembrani::fakes {

// Debian's Chromium and the flags every browser test starts it with: headless, a fresh profile,
// nothing that reaches the network on its own (this machine's network is closed), and
// --no-sandbox only when the test runs as root (Chromium refuses to start as root otherwise;
// the program's users are not root).
inline constexpr const char* kChromiumPath = "/usr/bin/chromium";
std::vector<std::string> chromium_args(const std::filesystem::path& profile_dir);

struct BrowserTarget {
  std::string id;
  std::string type;
  std::string url;
  std::string ws_url;  // webSocketDebuggerUrl
};

class Chromium {
 public:
  // Throws std::runtime_error (with the browser's log) when it does not come up in 30 s.
  explicit Chromium(const std::string& url = "about:blank");
  ~Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& profile_dir() const { return profile_; }

  std::vector<BrowserTarget> targets() const;  // GET /json/list
  std::vector<BrowserTarget> pages() const;    // the "page" targets only
  // PUT /json/new?<url>; waits until the new page has loaded.
  BrowserTarget open(const std::string& url);
  void close(const std::string& target_id);  // GET /json/close/<id>
  // Page.navigate in that target; waits until the new document has loaded.
  void navigate(const std::string& target_id, const std::string& url);
  // Waits until the target's document is complete (30 s at most).
  void wait_loaded(const std::string& target_id);
  // One DevTools command on the target's own connection: its "result" (throws on "error").
  nlohmann::json call(const std::string& target_id, const std::string& method,
                      const nlohmann::json& params = nlohmann::json::object());
  // The first page target (after the start: the page opened on the URL).
  BrowserTarget first_page() const;

  // Ends the browser now (the destructor does it too); afterwards nothing listens on port().
  void stop();

 private:
  BrowserTarget find(const std::string& target_id) const;
  // Waits until a new document (not the initial blank one, unless blank_is_fine) is complete.
  void wait_document(const std::string& target_id, bool blank_is_fine);

  std::filesystem::path root_;     // temporary folder: HOME, profile, log
  std::filesystem::path profile_;  // --user-data-dir
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
std::uint16_t unused_port();

}  // namespace sembrani::fakes
