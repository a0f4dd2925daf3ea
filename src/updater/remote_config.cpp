#include "updater/remote_config.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <map>

#include "cdp/origin.h"
#include "platform/platform.h"
#include "util/crypto.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/time.h"
#include "util/url.h"

namespace sembrani::updater {

namespace {

namespace fs = std::filesystem;

constexpr size_t kHolidayNameChars = 100;
constexpr size_t kRewriteChars = 180;

std::uint32_t version_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size() || piece.empty()) return 0;
  return value;
}

std::array<std::uint32_t, 3> version_triple(std::string_view v) {
  while (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  std::array<std::uint32_t, 3> out{0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    size_t dot = v.find('.');
    out[i] = version_piece(v.substr(0, dot));
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return out;
}

bool is_dns_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  return true;
}

// The origin of an https address on the registered domain itself or a subdomain of it; a host
// that merely ends with the same letters ("evilbkn.go.id") is refused.
std::optional<std::string> accepted_origin(std::string_view text, std::string_view domain) {
  auto url = parse_url(trim(text));
  if (!url || url->scheme != "https") return std::nullopt;
  std::string host = ascii_lower(url->host);
  std::string registered = ascii_lower(domain);
  if (registered.empty() || !is_dns_host(host)) return std::nullopt;
  bool subdomain = host.size() > registered.size() && host.ends_with(registered) &&
                   host[host.size() - registered.size() - 1] == '.';
  if (host != registered && !subdomain) return std::nullopt;
  std::string origin = "https://";
  origin += host;
  if (url->non_default_port) origin.append(":").append(std::to_string(*url->non_default_port));
  return origin;
}

std::optional<std::map<std::string, std::string>> filtered_holidays(const json& config) {
  const json* holidays = obj_of(config, "holidays");
  if (!holidays) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [date, name] : holidays->items()) {
    if (char_count(date) != 10 || !is_valid_date(date) || !name.is_string()) continue;
    std::string trimmed = trim(name.get<std::string>());
    if (trimmed.empty()) continue;
    out[date] = take_chars(trimmed, kHolidayNameChars);
  }
  return out;
}

std::optional<std::map<std::string, std::string>> filtered_rewrites(const json& config) {
  const json* rewrites = obj_of(config, "pathRewrites");
  if (!rewrites) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [prefix, target] : rewrites->items()) {
    if (!prefix.starts_with("/api/") || !target.is_string()) continue;
    std::string trimmed = trim(target.get<std::string>());
    if (char_count(trimmed) <= 4 || !trimmed.starts_with("/api/")) continue;
    out[prefix] = take_chars(trimmed, kRewriteChars);
  }
  return out;
}

// The parser stores a non-negative integer as unsigned, a value built in code may be signed.
bool is_unsigned_integer(const json* v) {
  if (!v) return false;
  if (v->is_number_unsigned()) return true;
  return v->is_number_integer() && v->get<std::int64_t>() >= 0;
}

bool server_configured(const UpdateServer& server) {
  return server.enabled && !server.base_url.empty();
}

void record_error(UpdaterHandle& updater, std::string message) {
  updater.state.with([&](UpdateState& s) { s.last_error = std::move(message); });
}

struct SignedConfig {
  json payload;  // the verified configuration
  std::string token;
};

// The configuration server's answer, verified; any failure is the one message for "lastError".
// Precondition: a server is configured.
Result<SignedConfig> fetch_verified_config(UpdaterHandle& updater) {
  HttpRequest req;
  req.url = updater.server.base_url;
  req.url += "/api/remote-config";
  req.headers = {{"Accept", "application/json"}};
  auto res = updater.client.send(req);
  if (!res) return fail(kCheckUnavailable);
  if (res->status < 200 || res->status > 299)
    return fail(fmt::format(fmt::runtime(kServerBusy), res->status));
  // Left unrecorded, an unreadable answer would show the failed check as "up to date".
  auto body = parse_json(res->body);
  if (!body || !body->is_object() || !body->contains("config")) return fail(kCheckUnavailable);
  auto token = text_of(*body, "signedToken");
  if (updater.server.verify_key.empty() || !token) return fail(kSignatureMissing);
  auto payload = verify_signed_token(updater.server.verify_key, *token);
  if (!payload) return fail(payload.error());
  return SignedConfig{std::move(*payload), std::move(*token)};
}

// Best effort: a cache that cannot be written leaves the configuration applied.
void write_cache(const UpdaterHandle& updater, const json& payload, const std::string& token,
                 const std::string& checked_at) {
  std::error_code ec;
  fs::create_directories(updater.dir, ec);
  json stored = {{"config", payload}, {"signedToken", token}, {"checkedAt", checked_at}};
  (void)platform::replace_file_atomically(updater.config_path, dump_pretty(stored));
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  auto x = version_triple(a), y = version_triple(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

Result<json> verify_signed_token(std::string_view verify_key, std::string_view token) {
  auto key = crypto::base64_decode(verify_key);
  if (!key || !crypto::is_ed25519_public_key(*key)) return fail(kKeyUnusable);

  size_t dot = token.find('.');
  if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos)
    return fail(kTokenMalformed);
  std::string_view payload_part = token.substr(0, dot), signature_part = token.substr(dot + 1);
  // One canonical form: padding would let the same token be written two ways.
  if (payload_part.find('=') != std::string_view::npos ||
      signature_part.find('=') != std::string_view::npos)
    return fail(kTokenUndecodable);
  auto payload = crypto::base64_decode(payload_part, crypto::B64::Url);
  auto signature = crypto::base64_decode(signature_part, crypto::B64::Url);
  if (!payload || !signature) return fail(kTokenUndecodable);

  if (!crypto::ed25519_verify(*key, *payload, *signature)) return fail(kSignatureMismatch);
  auto config = parse_json(*payload);
  if (!config || !config->is_object()) return fail(kPayloadInvalid);
  return *config;
}

void apply_remote_config(const ConfigTargets& targets, const json& config) {
  if (!config.is_object()) return;
  // Everything is filtered before a lock is taken; each lock is held for an assignment only.
  if (auto holidays = filtered_holidays(config))
    targets.holidays.with([&](std::map<std::string, std::string>& h) { h = std::move(*holidays); });
  std::optional<std::string> origin;
  if (auto text = text_of(config, "baseOrigin"))
    origin = accepted_origin(*text, targets.registered_domain);
  auto rewrites = filtered_rewrites(config);
  if (!origin && !rewrites) return;
  targets.remote.overrides.with([&](cdp::OriginOverrides& o) {
    if (origin) o.base_origin = std::move(*origin);
    if (rewrites) o.path_rewrites = std::move(*rewrites);
  });
}

json build_update_status(const UpdaterHandle& updater, std::string_view builtin_origin) {
  auto state = updater.state.with([](const UpdateState& s) { return s; });
  const json config = state.config.value_or(json::object());
  const std::string current = kVersion;

  std::string latest = text_of(config, "latestVersion").value_or(current);
  const json* min_supported = member(config, "minSupportedVersion");
  auto min_text = text_of(config, "minSupportedVersion");
  auto exe_url = text_of(config, "exeUrl");
  auto download = text_of(config, "downloadPageUrl");
  if (!download) download = exe_url;
  const json* exe_size = member(config, "exeSize");
  const json* notice = member(config, "notice");
  const json* holidays = obj_of(config, "holidays");
  const json* rewrites = obj_of(config, "pathRewrites");

  return {
      {"ok", true},
      {"currentVersion", current},
      {"latestVersion", latest},
      {"minSupportedVersion", min_supported ? *min_supported : json(nullptr)},
      {"updateMode", kUpdateMode},
      {"updateAvailable", compare_versions(latest, current) == 1},
      {"forceUpdate", min_text && compare_versions(current, *min_text) == -1},
      {"canAutoPatch", false},
      {"changelog", text_of(config, "changelog").value_or("")},
      {"downloadPageUrl", json_from_optional_text(download)},
      {"exeUrl", json_from_optional_text(exe_url)},
      {"exeSha256", json_from_optional_text(text_of(config, "exeSha256"))},
      {"exeSize", is_unsigned_integer(exe_size) ? *exe_size : json(0)},
      {"notice", notice ? *notice : json(nullptr)},
      {"remoteHolidaysCount", holidays ? holidays->size() : 0},
      {"endpointRewritesCount", rewrites ? rewrites->size() : 0},
      {"baseOrigin", text_of(config, "baseOrigin").value_or(std::string(builtin_origin))},
      {"serverConfigured", server_configured(updater.server)},
      {"lastCheckedAt", json_from_optional_text(state.checked_at)},
      {"lastError", json_from_optional_text(state.last_error)},
  };
}

json check_remote_config(UpdaterHandle& updater, const ConfigTargets& targets, const Clock& clock) {
  const std::string_view builtin = targets.remote.builtin_origin;
  if (!server_configured(updater.server)) return build_update_status(updater, builtin);
  auto signed_config = fetch_verified_config(updater);
  if (!signed_config) {
    record_error(updater, signed_config.error());
    return build_update_status(updater, builtin);
  }
  const json& payload = signed_config->payload;
  apply_remote_config(targets, payload);
  std::string now = rfc3339(clock.wall());
  write_cache(updater, payload, signed_config->token, now);
  updater.state.with([&](UpdateState& s) {
    s.config = payload;
    s.checked_at = now;
    s.last_error.reset();
  });
  return build_update_status(updater, builtin);
}

void load_cached_remote_config(UpdaterHandle& updater, const ConfigTargets& targets) {
  try {
    if (updater.server.verify_key.empty()) return;
    auto text = platform::read_file(updater.config_path);
    if (!text) return;
    auto stored = parse_json(*text);
    if (!stored || !stored->is_object()) return;
    auto token = text_of(*stored, "signedToken");
    if (!token) return;
    // The file's own "config" is not trusted: the signed payload is what gets applied.
    auto payload = verify_signed_token(updater.server.verify_key, *token);
    if (!payload) return;
    apply_remote_config(targets, *payload);
    auto checked_at = text_of(*stored, "checkedAt");
    updater.state.with([&](UpdateState& s) {
      s.config = *payload;
      if (checked_at) s.checked_at = *checked_at;
    });
  } catch (...) {
    // Start-up goes on with the built-in values.
  }
}

}  // namespace sembrani::updater
