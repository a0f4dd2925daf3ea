// The token vault: per account, the sign-in tokens read from its e-Kinerja page, encrypted with
// AES-256-GCM under the master key in <data folder>/.master.key. Only the two expiries and the
// write time are stored in the clear. The key is read from its file on every use and never kept;
// the file is made once (0600 from the start) under a process-wide lock, and linked into place
// whole (where the folder allows hard links) so that another process never reads it
// half-written. Every function is safe from any thread; none holds the database lock across file
// access.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "db/storage.h"
#include "util/json.h"
#include "util/result.h"
#include "util/time.h"

namespace sembrani::db {

inline constexpr const char* kVaultUnreadable =
    "Sesi tersimpan tidak dapat dibuka (kunci berbeda atau data rusak). Aktifkan ulang perpanjang "
    "sesi otomatis.";

// The pause between two reads of a key file that looks damaged.
inline constexpr std::chrono::milliseconds kKeySettle{100};

// The 32-byte key. A missing file is made (complete from its first moment; of two processes
// making it at once, both end up with the winner's key). A file that is damaged (empty, or not
// 64 hexadecimal digits once trimmed) on two reads `kKeySettle` apart is replaced by a new random
// key; rows written under the old key can then no longer be opened.
Result<std::string> load_or_create_master_key(const std::filesystem::path& key_path,
                                              const Sleeper& pause = real_sleeper());

// Encrypts the compact JSON text of `tokens` with a fresh nonce and writes the account's row
// (replacing an earlier one). The expiries are Unix seconds, stored as given (NULL when absent).
Status token_vault_store(const Storage& storage, const std::string& account_id, const json& tokens,
                         std::optional<std::int64_t> access_exp,
                         std::optional<std::int64_t> refresh_exp, const Clock& clock);

// {refreshExp, accessExp, refreshExpIso, accessExpIso, updatedAt} of the account's row, without
// decrypting; none when there is no row and on any database failure.
std::optional<json> token_vault_status(const Storage& storage, const std::string& account_id);

// Deleting an account that has no row is no error.
Status token_vault_delete(const Storage& storage, const std::string& account_id);

// The decrypted row, for the renewal loop.
struct VaultRecord {
  json tokens;  // the record as it was stored
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;  // present only when a non-empty text
  std::optional<std::int64_t> access_exp;    // the row's columns, Unix seconds
  std::optional<std::int64_t> refresh_exp;
};

// None: the account has no row. A message: the database failed, the key file could not be had,
// or the row does not open under the key (kVaultUnreadable).
Result<std::optional<VaultRecord>> token_vault_load(const Storage& storage,
                                                    const std::string& account_id);

}  // namespace sembrani::db
