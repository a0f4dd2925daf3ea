// The local database: one SQLite connection for the whole program behind one mutex. Every user
// takes it for one statement, one query with its rows, or one transaction (`with`), and takes no
// other lock meanwhile. Storage is a cheap handle: copies share the connection.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>

#include "util/result.h"
#include "util/time.h"

namespace sembrani::db {

namespace fs = std::filesystem;

struct Connection {
  std::mutex mu;
  std::unique_ptr<SQLite::Database> db;
};

struct Storage {
  fs::path base_dir;
  fs::path data_dir;
  fs::path db_path;
  fs::path master_key_path;
  std::shared_ptr<Connection> conn;
  // The file held no schema before this start: nothing in it is worth a daily copy yet.
  bool created = false;

  // Runs f(SQLite::Database&) under the connection's mutex. Database exceptions become their
  // message text.
  template <class F>
  auto with(F&& f) const -> Result<std::invoke_result_t<F, SQLite::Database&>> {
    using R = std::invoke_result_t<F, SQLite::Database&>;
    std::lock_guard lock(conn->mu);
    try {
      if constexpr (std::is_void_v<R>) {
        f(*conn->db);
        return {};
      } else {
        return f(*conn->db);
      }
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
};

// Opens (creating when needed) data_dir/sembrani.db, then brings the schema and its migrations up
// to date and makes sure one account exists, all in one transaction: any failure, a migration's
// included, leaves the file as it was and gives a message naming the step that failed. The data
// folder, backups/ and the database's files are the owner's alone (0700, 0600); a database that
// another copy of the program holds is waited for up to 5 s.
Result<Storage> init_storage(const fs::path& base_dir, const fs::path& data_dir,
                             const Clock& clock);

}  // namespace sembrani::db
