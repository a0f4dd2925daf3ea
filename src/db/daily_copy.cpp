#include "db/daily_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "util/text.h"

namespace sembrani::db {

namespace {

// Makes the copy's bytes durable before older copies are deleted: SQLite does not sync the file
// that VACUUM INTO writes.
void sync_path(const fs::path& p, bool directory) {
  int fd = ::open(p.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Only these fixed names are ever counted; the statement is a constant per table.
std::int64_t count_rows(SQLite::Database& db, const char* statement) {
  return db.execAndGet(statement).getInt64();
}

// VACUUM INTO on a connection of its own: the program's connection, and every request waiting
// for it, stays free while a large database is copied. The copy is written under a name the
// rotation does not count and renamed into place once synced, so a run killed half-way never
// leaves a damaged file under today's name (which would stop today's copy being made again).
Status copy_database(const Storage& storage, const fs::path& target) {
  fs::path part = target;
  part += ".part";
  std::error_code ec;
  fs::remove(part, ec);  // left by a run that was killed while copying
  // VACUUM INTO would make the file with the user's default mode; it takes an empty one that is
  // already there, so the copy is the owner's alone from its first byte.
  if (auto made = platform::keep_private_file(part, true); !made)
    return fail(std::string("Cadangan harian gagal: ").append(made.error()));
  try {
    SQLite::Database db(storage.db_path.string(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(5000);
    // The target is a bound parameter, so no character of the path can change the statement.
    SQLite::Statement q(db, "VACUUM INTO ?1");
    q.bind(1, to_valid_utf8(part.string()));
    q.exec();
  } catch (const std::exception& e) {
    fs::remove(part, ec);
    return fail(std::string("Cadangan harian gagal: ").append(e.what()));
  }
  sync_path(part, false);
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    return fail(std::string("Cadangan harian gagal: ").append(ec.message()));
  }
  sync_path(target.parent_path(), true);
  return {};
}

// Held while one process copies and rotates: a second copy of the program starting at the same
// moment would otherwise delete the first one's working file under it, or rename a file still
// being written. The lock ends with the descriptor, so a killed process never leaves it held.
class CopyLock {
 public:
  explicit CopyLock(const fs::path& dir) {
    fd_ = ::open((dir / kCopyLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file (a read-only folder) the copy fails on its own; nothing to guard.
    held_ = fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~CopyLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  CopyLock(const CopyLock&) = delete;
  CopyLock& operator=(const CopyLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

Status make_daily_db_copy(const Storage& storage, const Clock& clock) {
  fs::path dir = storage.data_dir / "db-backups";
  if (auto made = platform::create_private_dir(dir); !made) return fail(made.error());
  std::error_code ec;
  CopyLock lock(dir);
  if (!lock.held()) return {};  // another copy of the program is making it right now
  fs::path today = dir / ("sembrani_" + utc_date(clock.wall()) + ".db");

  if (!fs::exists(today, ec)) {
    if (auto copied = copy_database(storage, today); !copied) return copied;
  }

  std::vector<fs::path> copies;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!is_valid_utf8(name)) continue;
    if (!name.starts_with("sembrani_") || !name.ends_with(".db")) continue;
    (void)platform::keep_private_file(it->path(), false);  // a copy made before copies were 0600
    copies.push_back(it->path());
  }
  // Names carry the date as year-month-day, so path order is date order: the oldest go first.
  std::sort(copies.begin(), copies.end());
  size_t excess = copies.size() > kDailyCopiesKept ? copies.size() - kDailyCopiesKept : 0;
  for (size_t i = 0; i < excess; ++i) fs::remove(copies[i], ec);
  return {};
}

Result<json> db_info(const Storage& storage) {
  auto counts = storage.with([&](SQLite::Database& db) {
    return json{{"accounts", count_rows(db, "SELECT COUNT(*) FROM accounts")},
                {"templates", count_rows(db, "SELECT COUNT(*) FROM templates")},
                {"batches", count_rows(db, "SELECT COUNT(*) FROM batches")},
                {"backups", count_rows(db, "SELECT COUNT(*) FROM backups")},
                {"vaultTokens", count_rows(db, "SELECT COUNT(*) FROM token_vault")}};
  });
  if (!counts) return fail(counts.error());
  std::error_code ec;
  auto size = fs::file_size(storage.db_path, ec);
  return json{{"path", storage.db_path.string()},
              {"journalMode", "wal"},
              {"sizeBytes", ec ? 0 : size},
              {"counts", *counts}};
}

json db_info_or_null(const Storage& storage) {
  auto info = db_info(storage);
  return info ? std::move(*info) : json(nullptr);
}

}  // namespace sembrani::db
