// A local stand-in for the maker's remote-configuration server: GET /api/remote-config answers
// {"config": ..., "signedToken": ...}, the token signed with an Ed25519 key made for this run
// (layout: Base64url(payload) "." Base64url(signature over the payload bytes), no padding). The
// answer can be scripted into each way a real server or network can fail. Serves on 127.0.0.1
// on a free port on its own threads from construction to destruction; every request is recorded.
// Usable in-process and through the fake_config executable.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sembrani::fakes {

enum class ConfigReply {
  Signed,               // the configuration, correctly signed
  Busy,                 // 503
  NotJson,              // 200 with a body that is not JSON
  MissingConfig,        // a signed token but no "config" member
  MissingSignature,     // "config" without "signedToken"
  BadSignature,         // the signature's bytes altered
  ForeignKey,           // signed correctly, but by another key
  UnsignedCopyDiffers,  // the signed payload differs from the "config" shown beside it
  Slow,                 // Signed, after the slow delay
};

struct ConfigRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
};

class FakeConfigServer {
 public:
  FakeConfigServer();
  ~FakeConfigServer();
  FakeConfigServer(const FakeConfigServer&) = delete;
  FakeConfigServer& operator=(const FakeConfigServer&) = delete;

  std::uint16_t port() const;
  std::string base_url() const;  // "http://127.0.0.1:<port>", what settings.config_server_url takes
  // Standard Base64 of the DER public key, what settings.config_verify_key takes.
  std::string verify_key() const;

  // The configuration served (default: {"latestVersion": "8.1.0"}).
  void set_config(nlohmann::json config);
  void set_reply(ConfigReply reply);
  void set_slow_delay(std::chrono::milliseconds delay);  // default 5 s

  // Tokens over the payload bytes, for tests that write a cache file themselves.
  std::string sign(std::string_view payload) const;
  std::string sign_with_foreign_key(std::string_view payload) const;

  std::vector<ConfigRequest> requests() const;
  void clear_requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::fakes
