// Activity templates: per account, an object from an action-plan (or RHK) key to its list of
// sentences. Both operations hold the database lock for their whole run (one transaction for a
// save), so a save and a read never interleave.
#pragma once

#include <string>

#include "db/storage.h"
#include "util/json.h"
#include "util/result.h"

namespace sembrani::daily {

inline constexpr size_t kTemplateLinesKept = 50;

// Never fails: {} or the rows that could be read (a row whose lines are not JSON is left out).
json load_templates(const db::Storage& storage, const std::string& account_id);
// Writes one row per member with a non-empty trimmed key (its text lines trimmed, blanks left
// out, at most 50), all or none. A value that is not an object stores nothing. Never deletes.
Status store_templates(const db::Storage& storage, const std::string& account_id,
                       const json& templates, const Clock& clock);

}  // namespace sembrani::daily
