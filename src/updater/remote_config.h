// The signed remote configuration: fetched from the maker's server, verified, applied to the
// remote values, cached in the data folder and reloaded at start. Only a configuration whose
// signed token verifies under the built-in key is ever applied or cached, and what is applied is
// the token's payload, never the unsigned copy beside it. Safe from any thread: UpdateState and
// the remote values carry their own locks, held for a copy or an assignment only, never across
// the network call. Checks may run at the same time; the last to finish wins.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "cdp/origin.h"
#include "updater/update_types.h"
#include "util/guarded.h"
#include "util/json.h"
#include "util/result.h"
#include "util/time.h"

namespace sembrani::updater {

// What a verified configuration changes: the address overrides, the holiday override (the
// holiday data lives with the daily planner, above this module, as daily::HolidayOverride; this
// is the same type named by its shape) and the registered domain a base origin must be on.
struct ConfigTargets {
  cdp::RemoteValues& remote;
  SharedGuarded<std::map<std::string, std::string>>& holidays;
  std::string_view registered_domain;
};

inline constexpr const char* kUpdateMode = "portable-exe";

inline constexpr const char* kCheckUnavailable = "Tidak dapat memeriksa pembaruan saat ini.";
inline constexpr const char* kServerBusy = "Server pembaruan sedang sibuk (kode {}).";
inline constexpr const char* kSignatureMissing = "Tanda tangan pembaruan tidak tersedia.";
// The verifier's messages, one per way a token can fail.
inline constexpr const char* kKeyUnusable = "Kunci verifikasi pembaruan tidak dapat dipakai.";
inline constexpr const char* kTokenMalformed = "Format tanda tangan pembaruan tidak dikenal.";
inline constexpr const char* kTokenUndecodable = "Tanda tangan pembaruan tidak dapat dibaca.";
inline constexpr const char* kSignatureMismatch = "Tanda tangan pembaruan tidak cocok.";
inline constexpr const char* kPayloadInvalid = "Isi konfigurasi pembaruan tidak valid.";

// -1, 0 or 1 as version a is lower than, equal to or higher than b. Each reads as three numbers
// (leading "v"/"V" removed; a missing or unreadable piece is 0; later pieces ignored).
int compare_versions(std::string_view a, std::string_view b);

// Token layout: Base64url(payload bytes) "." Base64url(Ed25519 signature over those bytes), no
// padding. verify_key is the standard Base64 of the DER SubjectPublicKeyInfo. Gives the payload
// parsed as a JSON object, or the verifier's fixed message.
Result<json> verify_signed_token(std::string_view verify_key, std::string_view token);

// Installs the holiday override, the base origin (only https on the registered domain or one of
// its subdomains) and the path rewrites from a verified configuration; members that are absent or
// of the wrong type leave their value as it was.
void apply_remote_config(const ConfigTargets& targets, const json& config);

// The update status JSON from what the last check or the cache left, without network. The
// built-in origin is shown when no configuration names one.
json build_update_status(const UpdaterHandle& updater, std::string_view builtin_origin);

// Fetch and verify, then apply and cache; gives the status JSON. A failure is reported in
// "lastError" and keeps the configuration applied before. Without a configured server nothing is
// sent.
json check_remote_config(UpdaterHandle& updater, const ConfigTargets& targets, const Clock& clock);

// Start-up: applies a cached configuration whose signature verifies; anything else changes
// nothing. Never fails.
void load_cached_remote_config(UpdaterHandle& updater, const ConfigTargets& targets);

}  // namespace sembrani::updater
