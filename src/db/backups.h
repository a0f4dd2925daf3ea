// Rows of SKP backup snapshots (table backups), always read for one account: another account's
// snapshot reads as missing.
#pragma once

#include <optional>
#include <string>

#include "db/storage.h"
#include "util/failure.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::db {

inline constexpr size_t kBackupsListed = 50;
inline constexpr const char* kBackupNotFound = "Cadangan tidak ditemukan.";
inline constexpr const char* kBackupUnreadable =
    "Cadangan ini tersimpan rusak dan tidak dapat dibaca.";

struct BackupRow {
  std::string id;
  std::string account_id;
  std::string skp_id;
  std::string filename;
  std::string created_at;
  std::string snapshot_json;
};

Status insert_backup(const Storage& storage, const BackupRow& row);
// Newest first, at most 50: {id, skpId, filename, createdAt, sizeBytes}; [] on any failure.
json list_backups(const Storage& storage, const std::string& account_id);
// {filename, snapshot_json} of the account's row. Failures: NotFound kBackupNotFound (no such row
// of this account), Unreadable kBackupUnreadable (a column that is no text), Storage.
LocalResult<BackupRow> find_backup(const Storage& storage, const std::string& id,
                                   const std::string& account_id);

}  // namespace sembrani::db
