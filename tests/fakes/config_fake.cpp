#include "fakes/config_fake.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/ed25519_signing.h"
#include "util/crypto.h"

namespace sembrani::fakes {

namespace {

using nlohmann::json;

testing::Ed25519KeyPair make_key() {
  auto pair = testing::ed25519_generate();
  if (!pair) throw std::runtime_error("fake config server: " + pair.error());
  return *pair;
}

std::string token_for(const testing::Ed25519KeyPair& key, std::string_view payload) {
  auto sig = testing::ed25519_sign(key.private_key, payload);
  if (!sig) throw std::runtime_error("fake config server: " + sig.error());
  return crypto::base64_encode(payload, crypto::B64::Url) + "." +
         crypto::base64_encode(*sig, crypto::B64::Url);
}

}  // namespace

struct FakeConfigServer::Impl {
  testing::Ed25519KeyPair key = make_key();
  testing::Ed25519KeyPair foreign = make_key();
  httplib::Server server;
  std::thread thread;
  std::uint16_t port = 0;

  mutable std::mutex mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  json config = {{"latestVersion", "8.1.0"}};
  ConfigReply reply = ConfigReply::Signed;
  std::chrono::milliseconds slow_delay{5000};
  std::vector<ConfigRequest> requests;

  void answer(const httplib::Request& req, httplib::Response& res) {
    ConfigRequest record{req.method, req.target, {}};
    for (const auto& [k, v] : req.headers) record.headers.emplace_back(k, v);
    json cfg;
    ConfigReply mode;
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(mu);
      requests.push_back(std::move(record));
      cfg = config;
      mode = reply;
      if (mode == ConfigReply::Slow) delay = slow_delay;
    }
    if (req.path != "/api/remote-config") {
      res.status = 404;
      res.set_content(R"({"error":"not found"})", "application/json");
      return;
    }
    if (delay.count() > 0) {
      std::unique_lock lock(mu);
      stop_cv.wait_for(lock, delay, [this] { return stopping; });
    }

    std::string payload = cfg.dump();
    json body = {{"config", cfg}, {"signedToken", token_for(key, payload)}};
    switch (mode) {
      case ConfigReply::Signed:
      case ConfigReply::Slow:
        break;
      case ConfigReply::Busy:
        res.status = 503;
        res.set_content("Service Unavailable", "text/plain");
        return;
      case ConfigReply::NotJson:
        res.set_content("<html>maintenance</html>", "text/html");
        return;
      case ConfigReply::MissingConfig:
        body.erase("config");
        break;
      case ConfigReply::MissingSignature:
        body.erase("signedToken");
        break;
      case ConfigReply::BadSignature: {
        auto sig = *testing::ed25519_sign(key.private_key, payload);
        sig[0] = static_cast<char>(sig[0] ^ 0x01);
        body["signedToken"] = crypto::base64_encode(payload, crypto::B64::Url) + "." +
                              crypto::base64_encode(sig, crypto::B64::Url);
        break;
      }
      case ConfigReply::ForeignKey:
        body["signedToken"] = token_for(foreign, payload);
        break;
      case ConfigReply::UnsignedCopyDiffers: {
        json shown = cfg;
        shown["latestVersion"] = "99.0.0";
        shown["baseOrigin"] = "https://unsigned.example";
        body["config"] = shown;
        break;
      }
    }
    res.status = 200;
    res.set_content(body.dump(), "application/json");
  }
};

FakeConfigServer::FakeConfigServer() : impl_(std::make_unique<Impl>()) {
  auto& s = impl_->server;
  s.set_keep_alive_timeout(1);  // the destructor waits for every idle connection's worker
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->answer(req, res);
  };
  s.Get(".*", handler);
  s.Post(".*", handler);
  int bound = s.bind_to_any_port("127.0.0.1");
  if (bound <= 0) throw std::runtime_error("fake config server: cannot listen on 127.0.0.1");
  impl_->port = static_cast<std::uint16_t>(bound);
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // stop() does nothing until the listener runs, so the destructor must not come first.
  while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeConfigServer::~FakeConfigServer() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t FakeConfigServer::port() const {
  return impl_->port;
}

std::string FakeConfigServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string FakeConfigServer::verify_key() const {
  return crypto::base64_encode(impl_->key.der_public_key);
}

void FakeConfigServer::set_config(nlohmann::json config) {
  std::lock_guard lock(impl_->mu);
  impl_->config = std::move(config);
}

void FakeConfigServer::set_reply(ConfigReply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->reply = reply;
}

void FakeConfigServer::set_slow_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->slow_delay = delay;
}

std::string FakeConfigServer::sign(std::string_view payload) const {
  return token_for(impl_->key, payload);
}

std::string FakeConfigServer::sign_with_foreign_key(std::string_view payload) const {
  return token_for(impl_->foreign, payload);
}

std::vector<ConfigRequest> FakeConfigServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

void FakeConfigServer::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

}  // namespace sembrani::fakes
