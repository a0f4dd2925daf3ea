// A local stand-in for a browser's DevTools endpoint, for the exchanges a real browser does not
// produce on demand: any /json/list body, events and foreign answers before the answer, DevTools
// errors, silence, a closed or dropped connection, a handshake that is refused or never answered.
// Serves on 127.0.0.1 on a free port, one thread per connection; records what it received.
// Usable in-process and through the fake_devtools executable.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sembrani::fakes {

// What one WebSocket connection does, in order, after it has read the client's first message.
struct DevtoolsStep {
  enum class Kind { Text, Binary, Ping, Close, Drop, Reset, Silence, Pause };
  Kind kind = Kind::Text;
  std::string payload;
  std::chrono::milliseconds pause{0};

  static DevtoolsStep text(std::string payload);
  // {"id": id, "result": result}
  static DevtoolsStep answer(const nlohmann::json& result, int id = 1);
  // The answer of Runtime.evaluate with returnByValue: {"id":1,"result":{"result":{...value}}}.
  static DevtoolsStep value(const nlohmann::json& value);
  static DevtoolsStep binary(std::string payload);
  static DevtoolsStep ping();
  static DevtoolsStep close();    // a close frame; the connection then ends
  static DevtoolsStep drop();     // the TCP connection ends without a close frame
  static DevtoolsStep reset();    // the TCP connection is reset
  static DevtoolsStep silence();  // nothing more until the client goes
  static DevtoolsStep wait(std::chrono::milliseconds pause);
};

enum class Handshake { Accept, Refuse, Stall };

struct DevtoolsRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

class FakeDevtools {
 public:
  FakeDevtools();
  ~FakeDevtools();
  FakeDevtools(const FakeDevtools&) = delete;
  FakeDevtools& operator=(const FakeDevtools&) = delete;

  std::uint16_t port() const;
  // ws://127.0.0.1:<port>/devtools/page/<id>
  std::string ws_url(std::string_view id = "page-1") const;

  // The /json/list answer: any body, or a JSON list. Default: [].
  void set_list_body(std::string body);
  void set_list(const nlohmann::json& list);
  // A list of one page target at url, debuggable through this server.
  void set_page(const std::string& url);
  // The status PUT /json/new answers (default 200).
  void set_new_tab_status(int status);
  void set_handshake(Handshake mode);
  // Each WebSocket connection takes the next script; the last one repeats. Default: one
  // answer with the value null.
  void script(std::vector<std::vector<DevtoolsStep>> per_connection);

  // HTTP requests received, WebSocket upgrade requests included, oldest first.
  std::vector<DevtoolsRequest> requests() const;
  // Text messages received over WebSocket, oldest first.
  std::vector<std::string> messages() const;
  int websocket_connections() const;
  // The close codes of the close frames clients sent (0: a frame without payload), oldest first.
  std::vector<int> client_close_codes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::fakes
