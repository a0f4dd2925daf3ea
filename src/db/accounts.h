// Accounts: one e-Kinerja identity each, with its own browser profile and DevTools port. Reads
// and the identity update; creation, deletion and switching are routes of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage.h"
#include "util/failure.h"
#include "util/json.h"

namespace sembrani::db {

inline constexpr const char* kNoAccounts = "Tidak ada akun tersimpan.";
inline constexpr const char* kAccountNotFound = "Akun tidak ditemukan.";
inline constexpr const char* kCreateFailed = "Gagal membuat akun: {}";
inline constexpr const char* kNotReadBack = "Akun gagal dibaca kembali.";
// The first port of the default account; every new account gets one above the highest ever given.
inline constexpr std::int64_t kFirstCdpPort = 9223;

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

// The account with that id. Failures: NotFound kAccountNotFound (no such row), Unreadable (the
// row's columns cannot make an account), Storage (the database's message).
LocalResult<Account> get_account(const Storage& storage, const std::string& id);
// Oldest first; rows that cannot be read are left out.
Result<std::vector<Account>> list_accounts(const Storage& storage);
// The account named by the meta key active_account_id, else (no such row) the oldest account.
// Failures: the active row's own (Unreadable, Storage), or Storage (kNoAccounts: the program
// always keeps one account, so none at all is storage gone wrong).
LocalResult<Account> resolve_active_account(const Storage& storage);
json account_to_json(const Account& account);
// Sets nip (always), nama and profile (when given) and the last-connection time; gives the
// account as stored afterwards.
Result<Account> update_account_identity(const Storage& storage, const std::string& id,
                                        const std::string& nip,
                                        const std::optional<std::string>& nama,
                                        const std::optional<json>& profile, const Clock& clock);

// For callers that already hold the connection (a read-modify-write under one lock hold).
std::optional<Account> read_account(SQLite::Database& db, const fs::path& data_dir,
                                    const std::string& id);

// The browser profile folder name's base for a label: lower-cased, every character other than an
// ASCII letter or digit made "-", "-" stripped at both ends, at most 22 characters, else "akun".
std::string profile_slug_base(std::string_view label);

struct NewAccount {
  std::string label;  // trimmed, not empty
  std::optional<std::string> nip = std::nullopt;
  std::string default_slot_preset = "sukabumi";
  std::string default_lokasi = {};
};
// Inserts the account with a fresh id, slug and port and gives it as stored. The port is one
// above the highest port ever handed out (kept in meta, so a deleted account's port, where its
// browser may still run signed in as someone else, is never given again), read and written under
// the same lock hold as the insert, so two creations never pick the same port.
Result<Account> create_account(const Storage& storage, const NewAccount& input, const Clock& clock);

// Makes the account active (meta active_account_id) and gives it; get_account's failures.
LocalResult<Account> set_active_account(const Storage& storage, const std::string& id);
// Deletes the row; the rows of templates, batches, backups and token_vault go with it (foreign
// keys). An id that matches no row is no error.
Status delete_account_row(const Storage& storage, const std::string& id);

}  // namespace sembrani::db
