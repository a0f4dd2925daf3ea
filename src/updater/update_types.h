// What the program keeps of the remote configuration and the update check.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/guarded.h"
#include "util/http_client.h"
#include "util/json.h"

namespace sembrani::updater {

struct UpdateServer {
  std::string base_url;    // without trailing "/"; empty: no server configured
  std::string verify_key;  // Base64 of the DER Ed25519 public key; empty: none
  bool enabled = true;
};

struct UpdateState {
  std::optional<std::string> checked_at;
  std::optional<json> config;  // the applied, verified configuration
  std::optional<std::string> last_error;
};

struct UpdaterHandle {
  UpdaterHandle() = default;
  // The updater of a data folder, asking this server.
  UpdaterHandle(std::filesystem::path data_dir, UpdateServer config_server)
      : dir(std::move(data_dir)),
        config_path(dir / "remote-config.json"),
        server(std::move(config_server)) {}

  std::filesystem::path dir;          // the data folder
  std::filesystem::path config_path;  // dir / "remote-config.json"
  UpdateServer server;
  HttpClient client{std::chrono::seconds(12)};
  Guarded<UpdateState> state;
};

}  // namespace sembrani::updater
