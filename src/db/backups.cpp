#include "db/backups.h"

namespace sembrani::db {

Status insert_backup(const Storage& storage, const BackupRow& row) {
  return storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "INSERT INTO backups (id, account_id, skp_id, filename, created_at, "
                        "snapshot_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.bind(1, row.id);
    q.bind(2, row.account_id);
    q.bind(3, row.skp_id);
    q.bind(4, row.filename);
    q.bind(5, row.created_at);
    q.bind(6, row.snapshot_json);
    q.exec();
  });
}

json list_backups(const Storage& storage, const std::string& account_id) {
  auto rows = storage.with([&](SQLite::Database& db) {
    json out = json::array();
    SQLite::Statement q(db,
                        "SELECT id, skp_id, filename, created_at, length(snapshot_json) FROM "
                        "backups WHERE account_id = ?1 ORDER BY created_at DESC LIMIT 50");
    q.bind(1, account_id);
    while (q.executeStep()) {
      if (!q.getColumn(0).isText() || !q.getColumn(2).isText() || !q.getColumn(3).isText())
        continue;
      json item = {{"id", q.getColumn(0).getString()},
                   {"skpId", nullptr},
                   {"filename", q.getColumn(2).getString()},
                   {"createdAt", q.getColumn(3).getString()},
                   {"sizeBytes", q.getColumn(4).isInteger() ? q.getColumn(4).getInt64() : 0}};
      if (q.getColumn(1).isText()) item["skpId"] = q.getColumn(1).getString();
      out.push_back(std::move(item));
    }
    return out;
  });
  return rows ? std::move(*rows) : json::array();
}

LocalResult<BackupRow> find_backup(const Storage& storage, const std::string& id,
                                   const std::string& account_id) {
  auto row = storage.with([&](SQLite::Database& db) -> LocalResult<BackupRow> {
    SQLite::Statement q(
        db, "SELECT filename, snapshot_json FROM backups WHERE id = ?1 AND account_id = ?2");
    q.bind(1, id);
    q.bind(2, account_id);
    if (!q.executeStep()) return local_fail(LocalKind::NotFound, kBackupNotFound);
    if (!q.getColumn(0).isText() || !q.getColumn(1).isText())
      return local_fail(LocalKind::Unreadable, kBackupUnreadable);
    BackupRow r;
    r.id = id;
    r.account_id = account_id;
    r.filename = q.getColumn(0).getString();
    r.snapshot_json = q.getColumn(1).getString();
    return r;
  });
  if (!row) return local_fail(LocalKind::Storage, row.error());
  return std::move(*row);
}

}  // namespace sembrani::db
