#include "daily/templates.h"

#include "util/text.h"
#include "util/time.h"

namespace sembrani::daily {

json load_templates(const db::Storage& storage, const std::string& account_id) {
  auto rows = storage.with([&](SQLite::Database& db) {
    json out = json::object();
    SQLite::Statement q(db, "SELECT renaksi_key, lines_json FROM templates WHERE account_id = ?1");
    q.bind(1, account_id);
    while (q.executeStep()) {
      if (!q.getColumn(0).isText() || !q.getColumn(1).isText()) continue;
      auto lines = parse_json(q.getColumn(1).getString());
      if (!lines) continue;
      out[q.getColumn(0).getString()] = std::move(*lines);
    }
    return out;
  });
  return rows ? std::move(*rows) : json::object();
}

Status store_templates(const db::Storage& storage, const std::string& account_id,
                       const json& templates, const Clock& clock) {
  if (!templates.is_object()) return {};
  std::string now = rfc3339(clock.wall());
  return storage.with([&](SQLite::Database& db) {
    // Any failure throws out of here before the commit: the transaction rolls everything back.
    SQLite::Transaction tx(db);
    SQLite::Statement q(db,
                        "INSERT OR REPLACE INTO templates (account_id, renaksi_key, lines_json, "
                        "updated_at) VALUES (?1, ?2, ?3, ?4)");
    for (const auto& [raw_key, value] : templates.items()) {
      std::string key = trim(raw_key);
      if (key.empty()) continue;
      json lines = json::array();
      if (value.is_array()) {
        for (const auto& line : value) {
          if (lines.size() == kTemplateLinesKept) break;
          if (!line.is_string()) continue;
          std::string text = trim(line.get<std::string>());
          if (!text.empty()) lines.push_back(std::move(text));
        }
      }
      q.bind(1, account_id);
      q.bind(2, key);
      q.bind(3, dump_compact(lines));
      q.bind(4, now);
      q.exec();
      q.reset();
    }
    tx.commit();
  });
}

}  // namespace sembrani::daily
