#include "fakes/chromium.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fakes/fake_http.h"
#include "util/http_client.h"

extern char** environ;

namespace sembrani::fakes {

namespace fs = std::filesystem;
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using json = nlohmann::json;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kLoadLimit = std::chrono::seconds(30);

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

HttpResponse http(const std::string& method, const std::string& url) {
  HttpClient client(std::chrono::seconds(10));
  HttpRequest req;
  req.method = method;
  req.url = url;
  auto res = client.send(req);
  if (!res) throw std::runtime_error(method + " " + url + ": " + res.error().message);
  return *res;
}

std::vector<BrowserTarget> parse_targets(const std::string& body) {
  std::vector<BrowserTarget> out;
  json list = json::parse(body);
  for (const auto& t : list)
    out.push_back({t.value("id", ""), t.value("type", ""), t.value("url", ""),
                   t.value("webSocketDebuggerUrl", "")});
  return out;
}

}  // namespace

std::uint16_t unused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::vector<std::string> chromium_args(const fs::path& profile_dir) {
  std::vector<std::string> args = {kChromiumPath,
                                   "--headless=new",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile_dir.string()};
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

Chromium::Chromium(const std::string& url) {
  std::string templ = (fs::temp_directory_path() / "sembrani-chromium-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  root_ = templ;
  profile_ = root_ / "profile";
  fs::create_directories(profile_);
  fs::create_directories(root_ / "home");

  std::vector<std::string> args = chromium_args(profile_);
  args.push_back("--remote-debugging-port=0");
  args.push_back(url);

  // The browser's own HOME, so that nothing of the user's (or of another test) is read or
  // written; everything else of the environment stays.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("HOME=")) env.emplace_back(*e);
  env.push_back("HOME=" + (root_ / "home").string());

  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string log = (root_ / "chromium.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    fs::remove_all(root_);
    throw std::runtime_error("cannot start chromium");
  }

  auto until = std::chrono::steady_clock::now() + kStartLimit;
  fs::path active = profile_ / "DevToolsActivePort";
  while (port_ == 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::string text = read_file(log);
      fs::remove_all(root_);
      throw std::runtime_error("chromium ended at start:\n" + text);
    }
    std::string content = read_file(active);
    // Written as "<port>\n<browser path>"; a half-written file has no newline yet.
    if (auto nl = content.find('\n'); nl != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::stoi(content.substr(0, nl)));
      break;
    }
    if (std::chrono::steady_clock::now() > until) {
      std::string text = read_file(log);
      stop();
      fs::remove_all(root_);
      throw std::runtime_error("chromium gave no DevTools port:\n" + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The first page exists as soon as the browser listens; it may still show its initial blank
  // document or be loading the URL.
  for (;;) {
    auto list = pages();
    if (!list.empty()) {
      wait_document(list.front().id, url == "about:blank");
      break;
    }
    if (std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Chromium::~Chromium() {
  stop();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void Chromium::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

std::vector<BrowserTarget> Chromium::targets() const {
  return parse_targets(
      http("GET", "http://127.0.0.1:" + std::to_string(port_) + "/json/list").body);
}

std::vector<BrowserTarget> Chromium::pages() const {
  std::vector<BrowserTarget> out;
  for (auto& t : targets())
    if (t.type == "page") out.push_back(t);
  return out;
}

BrowserTarget Chromium::first_page() const {
  auto list = pages();
  if (list.empty()) throw std::runtime_error("no page target");
  return list.front();
}

BrowserTarget Chromium::find(const std::string& target_id) const {
  for (auto& t : targets())
    if (t.id == target_id) return t;
  throw std::runtime_error("no target " + target_id);
}

BrowserTarget Chromium::open(const std::string& url) {
  auto res =
      http("PUT", "http://127.0.0.1:" + std::to_string(port_) + "/json/new?" + percent_encode(url));
  if (res.status != 200) throw std::runtime_error("/json/new answered " + res.body);
  json t = json::parse(res.body);
  std::string id = t.value("id", "");
  wait_document(id, url == "about:blank");
  return find(id);
}

void Chromium::close(const std::string& target_id) {
  http("GET", "http://127.0.0.1:" + std::to_string(port_) + "/json/close/" + target_id);
  auto until = std::chrono::steady_clock::now() + kLoadLimit;
  for (;;) {
    bool present = false;
    for (auto& t : targets()) present = present || t.id == target_id;
    if (!present || std::chrono::steady_clock::now() > until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Chromium::navigate(const std::string& target_id, const std::string& url) {
  // Marks the current document, so that the wait below cannot mistake it for the new one.
  call(target_id, "Runtime.evaluate", {{"expression", "window.__fixtureOld = true"}});
  call(target_id, "Page.navigate", {{"url", url}});
  wait_document(target_id, url == "about:blank");
}

void Chromium::wait_loaded(const std::string& target_id) {
  wait_document(target_id, true);
}

void Chromium::wait_document(const std::string& target_id, bool blank_is_fine) {
  std::string expression =
      std::string("document.readyState === 'complete' && !window.__fixtureOld") +
      (blank_is_fine ? "" : " && location.href !== 'about:blank'");
  auto until = std::chrono::steady_clock::now() + kLoadLimit;
  for (;;) {
    try {
      json r = call(target_id, "Runtime.evaluate",
                    {{"expression", expression}, {"returnByValue", true}});
      if (r.value("/result/value"_json_pointer, false)) return;
    } catch (const std::runtime_error&) {
      // No document to evaluate in while a navigation commits.
    }
    if (std::chrono::steady_clock::now() > until)
      throw std::runtime_error("page " + target_id + " did not load");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

json Chromium::call(const std::string& target_id, const std::string& method, const json& params) {
  BrowserTarget target = find(target_id);
  std::string rest = target.ws_url.substr(target.ws_url.find("://") + 3);
  std::string path = rest.substr(rest.find('/'));
  net::io_context ioc;
  websocket::stream<tcp::socket> ws(ioc);
  tcp::endpoint endpoint(net::ip::address_v4::loopback(), port_);
  ws.next_layer().connect(endpoint);
  ws.handshake("127.0.0.1:" + std::to_string(port_), path);
  ws.write(net::buffer(json{{"id", 7}, {"method", method}, {"params", params}}.dump()));
  for (;;) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    json message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    if (!message.is_object() || message.value("id", 0) != 7) continue;
    beast::error_code ec;
    ws.close(websocket::close_code::normal, ec);
    if (message.contains("error"))
      throw std::runtime_error(method + ": " + message["error"].dump());
    return message.value("result", json::object());
  }
}

}  // namespace sembrani::fakes
