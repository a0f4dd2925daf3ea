#include "db/storage.h"

#include <sqlite3.h>

#include <set>
#include <string>

#include "platform/platform.h"

namespace sembrani::db {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS global_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  nip TEXT UNIQUE,
  label TEXT NOT NULL,
  nama TEXT,
  profile_slug TEXT UNIQUE NOT NULL,
  cdp_port INTEGER UNIQUE NOT NULL,
  bg_refresh_enabled INTEGER NOT NULL DEFAULT 0,
  default_drive_link TEXT NOT NULL DEFAULT '',
  default_eviden_name TEXT NOT NULL DEFAULT 'bukti dukung',
  default_slot_preset TEXT NOT NULL DEFAULT 'sukabumi',
  default_lokasi TEXT NOT NULL DEFAULT '',
  drive_links_json TEXT NOT NULL DEFAULT '[]',
  custom_holidays_json TEXT NOT NULL DEFAULT '[]',
  profile_json TEXT NOT NULL DEFAULT '{}',
  last_connected_at TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS templates (
  account_id TEXT NOT NULL,
  renaksi_key TEXT NOT NULL,
  lines_json TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, renaksi_key),
  FOREIGN KEY (account_id) REFERENCES accounts(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS batches (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  type TEXT NOT NULL,
  label TEXT NOT NULL,
  created_at TEXT NOT NULL,
  count INTEGER NOT NULL DEFAULT 0,
  records_json TEXT NOT NULL DEFAULT '[]',
  undone INTEGER NOT NULL DEFAULT 0,
  undone_at TEXT,
  FOREIGN KEY (account_id) REFERENCES accounts(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS backups (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  skp_id TEXT,
  filename TEXT NOT NULL,
  created_at TEXT NOT NULL,
  snapshot_json TEXT NOT NULL,
  FOREIGN KEY (account_id) REFERENCES accounts(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS token_vault (
  account_id TEXT PRIMARY KEY,
  ciphertext TEXT NOT NULL,
  iv TEXT NOT NULL,
  auth_tag TEXT NOT NULL,
  refresh_exp INTEGER,
  access_exp INTEGER,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (account_id) REFERENCES accounts(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_batches_account ON batches(account_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_backups_account ON backups(account_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_templates_account ON templates(account_id);
)sql";

// Columns added to accounts after its first release, with the statement that adds each. A
// database made before a column existed gains it on the next start.
struct Migration {
  const char* column;
  const char* statement;
};
constexpr Migration kMigrations[] = {
    {"default_lokasi", "ALTER TABLE accounts ADD COLUMN default_lokasi TEXT NOT NULL DEFAULT ''"},
    {"drive_links_json",
     "ALTER TABLE accounts ADD COLUMN drive_links_json TEXT NOT NULL DEFAULT '[]'"},
    {"profile_json", "ALTER TABLE accounts ADD COLUMN profile_json TEXT NOT NULL DEFAULT '{}'"},
    {"custom_holidays_json",
     "ALTER TABLE accounts ADD COLUMN custom_holidays_json TEXT NOT NULL DEFAULT '[]'"},
};

std::string prefixed(const char* prefix, const std::string& message) {
  return std::string(prefix) + message;
}

}  // namespace

Result<Storage> init_storage(const fs::path& base_dir, const fs::path& data_dir,
                             const Clock& clock) {
  Storage s;
  s.base_dir = base_dir;
  s.data_dir = data_dir;
  s.db_path = data_dir / "sembrani.db";
  s.master_key_path = data_dir / ".master.key";

  std::error_code ec;
  fs::create_directories(data_dir / "backups", ec);
  if (ec) return fail(prefixed("Gagal membuat folder data: ", ec.message()));

  auto conn = std::make_shared<Connection>();
  try {
    // The program's own mutex serialises all use of the connection.
    conn->db = std::make_unique<SQLite::Database>(
        s.db_path.string(),
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    sqlite3_extended_result_codes(conn->db->getHandle(), 1);
    conn->db->setBusyTimeout(5000);
  } catch (const std::exception& e) {
    return fail(prefixed("Gagal membuka penyimpanan lokal: ", e.what()));
  }
  try {
    conn->db->exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
  } catch (const std::exception& e) {
    return fail(prefixed("Inisialisasi penyimpanan gagal: ", e.what()));
  }
  s.conn = conn;

  auto schema = s.with([&](SQLite::Database& db) -> Status {
    try {
      db.exec(kSchema);
    } catch (const std::exception& e) {
      return fail(prefixed("Inisialisasi tabel gagal: ", e.what()));
    }
    std::set<std::string> columns;
    SQLite::Statement info(db, "PRAGMA table_info(accounts)");
    while (info.executeStep()) {
      auto name = info.getColumn(1);
      if (name.isText()) columns.insert(name.getString());
    }
    for (const auto& m : kMigrations) {
      if (columns.contains(m.column)) continue;
      try {
        db.exec(m.statement);
      } catch (const std::exception&) {
        // A failed migration leaves the column missing; the next start tries again.
      }
    }
    return {};
  });
  if (!schema) return fail(schema.error());
  if (!*schema) return fail(schema->error());

  auto seeded = s.with([&](SQLite::Database& db) {
    std::int64_t count = 0;
    try {
      count = db.execAndGet("SELECT COUNT(*) FROM accounts").getInt64();
    } catch (const std::exception&) {
      count = 0;
    }
    if (count != 0) return;
    SQLite::Statement insert(db,
                             "INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, "acc_default");
    insert.bind(2, "Akun Utama");
    insert.bind(3, "default");
    insert.bind(4, 9223);
    insert.bind(5, rfc3339(clock.wall()));
    insert.exec();
    db.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('active_account_id', 'acc_default')");
  });
  if (!seeded) return fail(seeded.error());
  return s;
}

}  // namespace sembrani::db
