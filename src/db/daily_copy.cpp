#include "db/daily_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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
  try {
    return db.execAndGet(statement).getInt64();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

Status make_daily_db_copy(const Storage& storage, const Clock& clock) {
  fs::path dir = storage.data_dir / "db-backups";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  fs::path today = dir / ("sembrani_" + utc_date(clock.wall()) + ".db");

  if (!fs::exists(today, ec)) {
    auto copied = storage.with([&](SQLite::Database& db) {
      // The target is a bound parameter, so no character of the path can change the statement.
      SQLite::Statement q(db, "VACUUM INTO ?1");
      q.bind(1, to_valid_utf8(today.string()));
      q.exec();
    });
    if (!copied) return fail("Cadangan harian gagal: " + copied.error());
    sync_path(today, false);
    sync_path(dir, true);
  }

  std::vector<fs::path> copies;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!is_valid_utf8(name)) continue;
    if (name.starts_with("sembrani_") && name.ends_with(".db")) copies.push_back(it->path());
  }
  // Names carry the date as year-month-day, so path order is date order: the oldest go first.
  std::sort(copies.begin(), copies.end());
  size_t excess = copies.size() > kDailyCopiesKept ? copies.size() - kDailyCopiesKept : 0;
  for (size_t i = 0; i < excess; ++i) fs::remove(copies[i], ec);
  return {};
}

json db_info(const Storage& storage) {
  json counts = {{"accounts", 0}, {"templates", 0}, {"batches", 0}, {"backups", 0},
                 {"vaultTokens", 0}};
  auto counted = storage.with([&](SQLite::Database& db) {
    counts["accounts"] = count_rows(db, "SELECT COUNT(*) FROM accounts");
    counts["templates"] = count_rows(db, "SELECT COUNT(*) FROM templates");
    counts["batches"] = count_rows(db, "SELECT COUNT(*) FROM batches");
    counts["backups"] = count_rows(db, "SELECT COUNT(*) FROM backups");
    counts["vaultTokens"] = count_rows(db, "SELECT COUNT(*) FROM token_vault");
  });
  (void)counted;
  std::error_code ec;
  auto size = fs::file_size(storage.db_path, ec);
  return json{{"path", storage.db_path.string()},
              {"journalMode", "wal"},
              {"sizeBytes", ec ? 0 : size},
              {"counts", counts}};
}

}  // namespace sembrani::db
