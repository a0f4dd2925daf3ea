#include "db/storage.h"

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>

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
  std::string out(prefix);
  out += message;
  return out;
}

constexpr std::chrono::milliseconds kBusyWait{5000};

bool is_busy(const SQLite::Exception& e) {
  int primary = e.getErrorCode() & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Switching a new file to WAL writes it, and SQLite answers "database is locked" at once, without
// the busy handler, when another connection is writing it at that instant (a second copy of the
// program making the same new database): so the switch is tried again for as long as any other
// statement would wait.
void switch_to_wal(SQLite::Database& db) {
  const auto until = std::chrono::steady_clock::now() + kBusyWait;
  for (;;) {
    try {
      db.exec("PRAGMA journal_mode = WAL");
      return;
    } catch (const SQLite::Exception& e) {
      if (!is_busy(e) || std::chrono::steady_clock::now() >= until) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The database, its log and its shared-memory file hold the sealed tokens and the user's
// records: the owner's alone. SQLite gives the log and shared-memory files the database's own
// mode when it makes them, so the database is made 0600 before SQLite opens it; files from
// before are narrowed. Best effort: where this fails, opening reports the trouble.
void keep_database_private(const fs::path& path) {
  (void)platform::keep_private_file(path, true);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path companion = path;
    companion += suffix;
    (void)platform::keep_private_file(companion, false);
  }
}

// The connection with its settings. The program's own mutex serialises all use of
// the connection, so SQLite's is left out.
Result<std::unique_ptr<SQLite::Database>> open_database(const fs::path& path) {
  keep_database_private(path);
  std::unique_ptr<SQLite::Database> db;
  try {
    db = std::make_unique<SQLite::Database>(
        path.string(),
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    sqlite3_extended_result_codes(db->getHandle(), 1);
    db->setBusyTimeout(static_cast<int>(kBusyWait.count()));
  } catch (const std::exception& e) {
    return fail(prefixed("Gagal membuka penyimpanan lokal: ", e.what()));
  }
  try {
    switch_to_wal(*db);
    db->exec("PRAGMA foreign_keys = ON;");
  } catch (const std::exception& e) {
    return fail(prefixed("Inisialisasi penyimpanan gagal: ", e.what()));
  }
  return db;
}

// True when the file held no schema object before this start wrote one.
bool is_empty_database(SQLite::Database& db) {
  return db.execAndGet("SELECT COUNT(*) FROM sqlite_master").getInt64() == 0;
}

Status apply_schema(SQLite::Database& db) {
  try {
    db.exec(kSchema);
  } catch (const std::exception& e) {
    return fail(prefixed("Inisialisasi tabel gagal: ", e.what()));
  }
  return {};
}

// A column that cannot be added stops the start: every account read names all columns, so a
// program started without one could read no account at all.
Status apply_migrations(SQLite::Database& db) {
  std::set<std::string> columns;
  try {
    SQLite::Statement info(db, "PRAGMA table_info(accounts)");
    while (info.executeStep()) {
      auto name = info.getColumn(1);
      if (name.isText()) columns.insert(name.getString());
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  for (const auto& m : kMigrations) {
    if (columns.contains(m.column)) continue;
    try {
      db.exec(m.statement);
    } catch (const std::exception& e) {
      return fail(prefixed("Inisialisasi tabel gagal: ", e.what()));
    }
  }
  return {};
}

// An empty accounts table gets the default account back, and it becomes the active one.
Status seed_default_account(SQLite::Database& db, const Clock& clock) {
  try {
    std::int64_t count = 0;
    try {
      count = db.execAndGet("SELECT COUNT(*) FROM accounts").getInt64();
    } catch (const std::exception&) {
      count = 0;
    }
    if (count != 0) return {};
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
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return {};
}

// Schema, migrations and the default account as one transaction: a start that fails half-way
// leaves the file as it was, and a first start pays for one commit (one sync of the log) instead
// of one per statement.
// IMMEDIATE takes the write lock at the start (waiting out the busy time-out), so a second copy
// starting at the same moment waits rather than failing on a stale read.
Status bring_up_to_date(SQLite::Database& db, const Clock& clock, bool& created) {
  std::optional<SQLite::Transaction> tx;
  try {
    tx.emplace(db, SQLite::TransactionBehavior::IMMEDIATE);
    created = is_empty_database(db);
  } catch (const std::exception& e) {
    return fail(prefixed("Inisialisasi penyimpanan gagal: ", e.what()));
  }
  if (auto st = apply_schema(db); !st) return st;
  if (auto st = apply_migrations(db); !st) return st;
  if (auto st = seed_default_account(db, clock); !st) return st;
  try {
    tx->commit();
  } catch (const std::exception& e) {
    return fail(prefixed("Inisialisasi tabel gagal: ", e.what()));
  }
  return {};
}

}  // namespace

Result<Storage> init_storage(const fs::path& base_dir, const fs::path& data_dir,
                             const Clock& clock) {
  Storage s;
  s.base_dir = base_dir;
  s.data_dir = data_dir;
  s.db_path = data_dir / "sembrani.db";
  s.master_key_path = data_dir / ".master.key";

  for (const fs::path& dir : {data_dir, data_dir / "backups"}) {
    if (auto made = platform::create_private_dir(dir); !made)
      return fail(prefixed("Gagal membuat folder data: ", made.error()));
  }

  auto db = open_database(s.db_path);
  if (!db) return fail(db.error());
  s.conn = std::make_shared<Connection>();
  s.conn->db = std::move(*db);

  auto ready =
      s.with([&](SQLite::Database& conn) { return bring_up_to_date(conn, clock, s.created); });
  if (!ready) return fail(ready.error());
  if (!*ready) return fail(ready->error());
  return s;
}

}  // namespace sembrani::db
