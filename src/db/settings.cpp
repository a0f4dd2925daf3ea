#include "db/settings.h"

#include <fmt/format.h>

#include <set>

#include "db/vault.h"
#include "util/crypto.h"
#include "util/text.h"
#include "util/time.h"

namespace sembrani::db {

namespace {

// "enc1:" + Base64(nonce) + ":" + Base64(ciphertext) + ":" + Base64(tag). A Gemini key never
// starts with this, so an older plain value is told apart.
constexpr std::string_view kSealedPrefix = "enc1:";
constexpr size_t kNonceBytes = 12;

constexpr size_t kEvidenNameChars = 120;
constexpr size_t kLokasiChars = 80;
constexpr size_t kDriveLinksKept = 25;
constexpr size_t kDriveLabelChars = 60;
constexpr size_t kDriveUrlChars = 600;
constexpr const char* kDefaultDriveLabel = "Link Bukti";

Result<std::string> seal_secret(const Storage& storage, const std::string& plain) {
  auto key = load_or_create_master_key(storage.master_key_path);
  if (!key) return fail(key.error());
  auto nonce = crypto::random_bytes(kNonceBytes);
  if (!nonce) return fail(nonce.error());
  auto sealed = crypto::aes_gcm_seal(*key, *nonce, plain);
  if (!sealed) return fail(sealed.error());
  return std::string(kSealedPrefix) + crypto::base64_encode(*nonce) + ":" +
         crypto::base64_encode(sealed->ciphertext) + ":" + crypto::base64_encode(sealed->tag);
}

std::optional<std::string> open_secret(const Storage& storage, const std::string& stored) {
  if (!stored.starts_with(kSealedPrefix)) return stored;
  std::string_view rest = std::string_view(stored).substr(kSealedPrefix.size());
  size_t a = rest.find(':');
  size_t b = a == std::string_view::npos ? a : rest.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto nonce = crypto::base64_decode(rest.substr(0, a));
  auto ciphertext = crypto::base64_decode(rest.substr(a + 1, b - a - 1));
  auto tag = crypto::base64_decode(rest.substr(b + 1));
  if (!nonce || !ciphertext || !tag || nonce->size() != kNonceBytes) return std::nullopt;
  auto key = load_or_create_master_key(storage.master_key_path);
  if (!key) return std::nullopt;
  // aes_gcm_open insists on a 16-byte tag: a shortened tag would weaken the check.
  auto plain = crypto::aes_gcm_open(*key, *nonce, *ciphertext, *tag);
  if (!plain) return std::nullopt;
  return *plain;
}

bool is_http_url(const std::string& url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

json clean_drive_links(const json& list) {
  json out = json::array();
  size_t seen = 0;
  for (const auto& item : list) {
    if (seen++ == kDriveLinksKept) break;
    if (!item.is_object()) continue;
    std::string url = trim(text_of(item, "url").value_or(""));
    if (!is_http_url(url)) continue;
    std::string label =
        take_chars(trim(text_of(item, "label").value_or(kDefaultDriveLabel)), kDriveLabelChars);
    if (label.empty()) label = kDefaultDriveLabel;
    out.push_back({{"label", label}, {"url", take_chars(url, kDriveUrlChars)}});
  }
  return out;
}

json clean_holidays(const json& list) {
  json out = json::array();
  std::set<std::string> seen;
  for (const auto& item : list) {
    if (!item.is_string()) continue;
    std::string date = trim(item.get<std::string>());
    if (!is_valid_date(date) || !seen.insert(date).second) continue;
    out.push_back(date);
  }
  return out;
}

}  // namespace

std::optional<std::string> get_global_setting(const Storage& storage, const std::string& key) {
  auto row = storage.with([&](SQLite::Database& db) -> std::optional<std::string> {
    SQLite::Statement q(db, "SELECT value FROM global_settings WHERE key = ?1");
    q.bind(1, key);
    if (!q.executeStep() || !q.getColumn(0).isText()) return std::nullopt;
    return q.getColumn(0).getString();
  });
  if (!row || !*row) return std::nullopt;
  // The key file is read outside the database lock.
  if (key == kGeminiKeySetting && !(*row)->empty()) return open_secret(storage, **row);
  return **row;
}

Status set_global_setting(const Storage& storage, const std::string& key,
                          const std::string& value) {
  std::string stored = value;
  if (key == kGeminiKeySetting && !value.empty()) {
    auto sealed = seal_secret(storage, value);
    if (!sealed) return fail(fmt::format(fmt::runtime(kKeyNotStored), sealed.error()));
    stored = std::move(*sealed);
  }
  return storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "INSERT OR REPLACE INTO global_settings (key, value) VALUES (?1, ?2)");
    q.bind(1, key);
    q.bind(2, stored);
    q.exec();
  });
}

void apply_settings_patch(Account& a, const json& patch) {
  if (!patch.is_object()) return;
  if (auto label = text_of(patch, "label")) {
    std::string trimmed = trim(*label);
    if (!trimmed.empty()) a.label = std::move(trimmed);
  }
  if (auto flag = bool_of(patch, "bgRefreshEnabled")) a.bg_refresh_enabled = *flag;
  if (auto link = text_of(patch, "defaultDriveLink")) a.default_drive_link = trim(*link);
  if (auto name = text_of(patch, "defaultEvidenName"))
    a.default_eviden_name = take_chars(trim(*name), kEvidenNameChars);
  if (auto preset = text_of(patch, "defaultSlotPreset")) a.default_slot_preset = trim(*preset);
  if (auto lokasi = text_of(patch, "defaultLokasi"))
    a.default_lokasi = take_chars(trim(*lokasi), kLokasiChars);
  if (const json* links = member(patch, "driveLinks"))
    a.drive_links = links->is_array() ? clean_drive_links(*links) : json::array();
  if (const json* days = member(patch, "customHolidays"))
    a.custom_holidays = days->is_array() ? clean_holidays(*days) : json::array();
  if (const json* profile = member(patch, "profile")) a.profile = *profile;
}

Result<Account> update_account_settings(const Storage& storage, const std::string& id,
                                        const json& patch) {
  auto done = storage.with([&](SQLite::Database& db) -> Result<Account> {
    auto current = read_account(db, storage.data_dir, id);
    if (!current) return fail(kAccountNotFound);
    Account a = std::move(*current);
    apply_settings_patch(a, patch);
    SQLite::Statement q(db,
                        "UPDATE accounts SET label=?1, bg_refresh_enabled=?2, "
                        "default_drive_link=?3, default_eviden_name=?4, "
                        "default_slot_preset=?5, default_lokasi=?6, drive_links_json=?7, "
                        "custom_holidays_json=?8, profile_json=?9 WHERE id=?10");
    q.bind(1, a.label);
    q.bind(2, a.bg_refresh_enabled ? 1 : 0);
    q.bind(3, a.default_drive_link);
    q.bind(4, a.default_eviden_name);
    q.bind(5, a.default_slot_preset);
    q.bind(6, a.default_lokasi);
    q.bind(7, dump_compact(a.drive_links));
    q.bind(8, dump_compact(a.custom_holidays));
    q.bind(9, dump_compact(a.profile));
    q.bind(10, id);
    q.exec();
    auto fresh = read_account(db, storage.data_dir, id);
    if (!fresh) return fail(kNotReadBack);
    return std::move(*fresh);
  });
  if (!done) return fail(done.error());
  return std::move(*done);
}

}  // namespace sembrani::db
