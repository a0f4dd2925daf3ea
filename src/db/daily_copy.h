// The daily whole-database copy (db-backups/sembrani_<YYYY-MM-DD>.db, seven kept) and the
// database summary that several replies carry under "db".
#pragma once

#include "db/storage.h"
#include "util/json.h"

namespace sembrani::db {

inline constexpr size_t kDailyCopiesKept = 7;
// In the copy folder; locked (flock) by the process that is copying and rotating.
inline constexpr const char* kCopyLockName = ".copy-lock";

// Makes today's copy when it is missing, then rotates. Runs once per start, on a background
// thread after the server is up, on a connection of its own (never the program's, whose lock it
// would hold for the whole copy); the copy is synced before any older one is removed. While
// another process holds the copy lock, nothing is done (that process is making the copy).
Status make_daily_db_copy(const Storage& storage, const Clock& clock);
// {path, journalMode, sizeBytes, counts{accounts, templates, batches, backups, vaultTokens}}.
// A count that cannot be read is a failure with the database's message, never a 0 that would
// look like an empty table.
Result<json> db_info(const Storage& storage);
// db_info where it rides along in another reply under "db": null when it cannot be read, so the
// page shows no figures rather than made-up ones.
json db_info_or_null(const Storage& storage);

}  // namespace sembrani::db
