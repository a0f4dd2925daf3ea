// The daily whole-database copy (db-backups/sembrani_<YYYY-MM-DD>.db, seven kept) and the
// database summary that several replies carry under "db".
#pragma once

#include "db/storage.h"
#include "util/json.h"

namespace sembrani::db {

inline constexpr size_t kDailyCopiesKept = 7;

// Makes today's copy when it is missing, then rotates. Runs once at start-up, before the server.
Status make_daily_db_copy(const Storage& storage, const Clock& clock);
// {path, journalMode, sizeBytes, counts{accounts, templates, batches, backups, vaultTokens}}
json db_info(const Storage& storage);

}  // namespace sembrani::db
