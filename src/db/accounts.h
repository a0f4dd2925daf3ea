// Accounts: one e-Kinerja identity each, with its own browser profile and DevTools port. Reads
// and the identity update; creation, deletion and switching are routes of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/storage.h"
#include "util/json.h"

namespace sembrani::db {

inline constexpr const char* kNoAccounts = "Tidak ada akun tersimpan.";
inline constexpr const char* kAccountNotFound = "Akun tidak ditemukan.";

struct Account {
  std::string id;
  std::optional<std::string> nip;
  std::string label;
  std::optional<std::string> nama;
  std::string profile_slug;
  std::string profile_dir;  // <data folder>/chrome-profile/<profile_slug>, derived
  std::int64_t cdp_port = 0;
  bool bg_refresh_enabled = false;
  std::string default_drive_link;
  std::string default_eviden_name = "bukti dukung";
  std::string default_slot_preset = "sukabumi";
  std::string default_lokasi;
  json drive_links = json::array();
  json custom_holidays = json::array();
  json profile = json::object();
  std::optional<std::string> last_connected_at;
  std::string created_at;
};

// None when no account has that id.
Result<std::optional<Account>> get_account(const Storage& storage, const std::string& id);
// Oldest first; rows that cannot be read are left out.
Result<std::vector<Account>> list_accounts(const Storage& storage);
// The account named by the meta key active_account_id, else the oldest account.
Result<Account> resolve_active_account(const Storage& storage);
json account_to_json(const Account& account);
// Sets nip (always), nama and profile (when given) and the last-connection time; gives the
// account as stored afterwards.
Result<Account> update_account_identity(const Storage& storage, const std::string& id,
                                        const std::string& nip,
                                        const std::optional<std::string>& nama,
                                        const std::optional<json>& profile, const Clock& clock);

}  // namespace sembrani::db
