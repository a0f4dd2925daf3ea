#include "db/accounts.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "util/crypto.h"
#include "util/text.h"

namespace sembrani::db {

namespace {

constexpr const char* kColumns =
    "SELECT id, nip, label, nama, profile_slug, cdp_port, bg_refresh_enabled, "
    "default_drive_link, default_eviden_name, default_slot_preset, default_lokasi, "
    "drive_links_json, custom_holidays_json, profile_json, last_connected_at, created_at "
    "FROM accounts";

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

// A column the row cannot do without: anything but the expected type refuses the row.
std::string required_text(SQLite::Statement& q, int i) {
  auto c = q.getColumn(i);
  if (!c.isText())
    throw std::runtime_error(fmt::format("Invalid column type {} at index: {}, name: {}",
                                         type_name(c.getType()), i, q.getColumnName(i)));
  return c.getString();
}

std::optional<std::string> optional_text(SQLite::Statement& q, int i) {
  auto c = q.getColumn(i);
  if (!c.isText()) return std::nullopt;
  return c.getString();
}

std::string text_or(SQLite::Statement& q, int i, const char* fallback) {
  return optional_text(q, i).value_or(fallback);
}

json json_or(SQLite::Statement& q, int i, const json& fallback) {
  auto text = optional_text(q, i);
  if (!text) return fallback;
  auto parsed = parse_json(*text);
  return parsed ? *parsed : fallback;
}

Account read_row(SQLite::Statement& q, const fs::path& data_dir) {
  Account a;
  a.id = required_text(q, 0);
  a.nip = optional_text(q, 1);
  a.label = required_text(q, 2);
  a.nama = optional_text(q, 3);
  a.profile_slug = required_text(q, 4);
  auto port = q.getColumn(5);
  if (!port.isInteger())
    throw std::runtime_error(fmt::format("Invalid column type {} at index: 5, name: cdp_port",
                                         type_name(port.getType())));
  a.cdp_port = port.getInt64();
  auto bg = q.getColumn(6);
  a.bg_refresh_enabled = bg.isInteger() && bg.getInt64() != 0;
  a.default_drive_link = text_or(q, 7, "");
  a.default_eviden_name = text_or(q, 8, "bukti dukung");
  a.default_slot_preset = text_or(q, 9, "sukabumi");
  a.default_lokasi = text_or(q, 10, "");
  a.drive_links = json_or(q, 11, json::array());
  a.custom_holidays = json_or(q, 12, json::array());
  a.profile = json_or(q, 13, json::object());
  a.last_connected_at = optional_text(q, 14);
  a.created_at = required_text(q, 15);
  a.profile_dir = (data_dir / "chrome-profile" / a.profile_slug).string();
  return a;
}

}  // namespace

std::optional<Account> read_account(SQLite::Database& db, const fs::path& data_dir,
                                    const std::string& id) {
  SQLite::Statement q(db, std::string(kColumns) + " WHERE id = ?1");
  q.bind(1, id);
  if (!q.executeStep()) return std::nullopt;
  return read_row(q, data_dir);
}

LocalResult<Account> get_account(const Storage& storage, const std::string& id) {
  auto found = storage.with([&](SQLite::Database& db) -> LocalResult<Account> {
    try {
      auto account = read_account(db, storage.data_dir, id);
      if (!account) return local_fail(LocalKind::NotFound, kAccountNotFound);
      return std::move(*account);
    } catch (const SQLite::Exception&) {
      throw;  // the database's own failure, not the row's
    } catch (const std::runtime_error& e) {
      return local_fail(LocalKind::Unreadable, e.what());
    }
  });
  if (!found) return local_fail(LocalKind::Storage, found.error());
  return std::move(*found);
}

Result<std::vector<Account>> list_accounts(const Storage& storage) {
  return storage.with([&](SQLite::Database& db) {
    std::vector<Account> out;
    SQLite::Statement q(db, std::string(kColumns) + " ORDER BY created_at ASC");
    while (q.executeStep()) {
      try {
        out.push_back(read_row(q, storage.data_dir));
      } catch (const std::runtime_error&) {
        // An unreadable row is left out of the list.
      }
    }
    return out;
  });
}

LocalResult<Account> resolve_active_account(const Storage& storage) {
  auto active = storage.with([](SQLite::Database& db) -> std::optional<std::string> {
    SQLite::Statement q(db, "SELECT value FROM meta WHERE key = 'active_account_id'");
    if (!q.executeStep() || !q.getColumn(0).isText()) return std::nullopt;
    return q.getColumn(0).getString();
  });
  if (!active) return local_fail(LocalKind::Storage, active.error());
  if (*active) {
    auto account = get_account(storage, **active);
    if (account || account.error().kind != LocalKind::NotFound) return account;
  }
  auto all = list_accounts(storage);
  if (!all) return local_fail(LocalKind::Storage, all.error());
  if (all->empty()) return local_fail(LocalKind::Storage, kNoAccounts);
  return std::move(all->front());
}

json account_to_json(const Account& a) {
  return json{{"id", a.id},
              {"nip", json_from_optional_text(a.nip)},
              {"label", a.label},
              {"nama", json_from_optional_text(a.nama)},
              {"profileSlug", a.profile_slug},
              {"profileDir", a.profile_dir},
              {"cdpPort", a.cdp_port},
              {"bgRefreshEnabled", a.bg_refresh_enabled},
              {"defaultDriveLink", a.default_drive_link},
              {"defaultEvidenName", a.default_eviden_name},
              {"defaultSlotPreset", a.default_slot_preset},
              {"defaultLokasi", a.default_lokasi},
              {"driveLinks", a.drive_links},
              {"customHolidays", a.custom_holidays},
              {"profile", a.profile},
              {"lastConnectedAt", json_from_optional_text(a.last_connected_at)},
              {"createdAt", a.created_at}};
}

Result<Account> update_account_identity(const Storage& storage, const std::string& id,
                                        const std::string& nip,
                                        const std::optional<std::string>& nama,
                                        const std::optional<json>& profile, const Clock& clock) {
  std::string now = rfc3339(clock.wall());
  auto updated = storage.with([&](SQLite::Database& db) {
    // nip always; nama and the profile only when given (a NULL keeps the stored value).
    SQLite::Statement q(db,
                        "UPDATE accounts SET nip = ?1, nama = COALESCE(?2, nama), "
                        "profile_json = COALESCE(?3, profile_json), last_connected_at = ?4 "
                        "WHERE id = ?5");
    q.bind(1, nip);
    if (nama)
      q.bind(2, *nama);
    else
      q.bind(2);
    if (profile)
      q.bind(3, dump_compact(*profile));
    else
      q.bind(3);
    q.bind(4, now);
    q.bind(5, id);
    q.exec();
  });
  if (!updated) return fail(updated.error());
  auto account = get_account(storage, id);
  if (!account) return fail(account.error().message);
  return std::move(*account);
}

namespace {

constexpr const char* kHighestPortKey = "highest_cdp_port";
constexpr size_t kSlugBaseChars = 22;

}  // namespace

std::string profile_slug_base(std::string_view label) {
  std::string lower = to_lower(to_valid_utf8(trim(label)));
  // One "-" per character, not per byte: "é" is one character.
  std::string mapped;
  for_each_char(lower, [&](size_t, size_t, UChar32 c) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    mapped += keep ? static_cast<char>(c) : '-';
  });
  size_t start = mapped.find_first_not_of('-');
  if (start == std::string::npos) return "akun";
  size_t end = mapped.find_last_not_of('-');
  std::string base = mapped.substr(start, end - start + 1).substr(0, kSlugBaseChars);
  return base.empty() ? "akun" : base;
}

Result<Account> create_account(const Storage& storage, const NewAccount& input,
                               const Clock& clock) {
  std::string id = fmt::format("acc_{}_{}", clock.unix_millis(), crypto::uuid_v4().substr(0, 4));
  std::string slug = profile_slug_base(input.label) + "-" + id.substr(id.size() - 4);
  std::string created_at = rfc3339(clock.wall());
  auto inserted = storage.with([&](SQLite::Database& db) -> Status {
    SQLite::Transaction tx(db);
    std::int64_t highest = kFirstCdpPort - 1;
    try {
      highest = db.execAndGet("SELECT COALESCE(MAX(cdp_port), 9222) FROM accounts").getInt64();
      SQLite::Statement meta(db, "SELECT value FROM meta WHERE key = ?1");
      meta.bind(1, kHighestPortKey);
      if (meta.executeStep() && meta.getColumn(0).isText()) {
        std::string given = meta.getColumn(0).getString();
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(given.data(), given.data() + given.size(), value);
        if (ec == std::errc() && ptr == given.data() + given.size())
          highest = std::max(highest, value);
      }
    } catch (const std::exception&) {
      // An unreadable highest port: the unique port column still refuses a clash below.
    }
    std::int64_t port = std::max(highest + 1, kFirstCdpPort);
    try {
      SQLite::Statement q(db,
                          "INSERT INTO accounts (id, nip, label, profile_slug, cdp_port, "
                          "default_slot_preset, default_lokasi, created_at) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      q.bind(1, id);
      if (input.nip)
        q.bind(2, *input.nip);
      else
        q.bind(2);
      q.bind(3, input.label);
      q.bind(4, slug);
      q.bind(5, port);
      q.bind(6, input.default_slot_preset);
      q.bind(7, input.default_lokasi);
      q.bind(8, created_at);
      q.exec();
      SQLite::Statement meta(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
      meta.bind(1, kHighestPortKey);
      meta.bind(2, std::to_string(port));
      meta.exec();
      tx.commit();
    } catch (const std::exception& e) {
      return fail(fmt::format(fmt::runtime(kCreateFailed), e.what()));
    }
    return {};
  });
  if (!inserted) return fail(inserted.error());
  if (!*inserted) return fail(inserted->error());
  auto account = get_account(storage, id);
  if (!account)
    return fail(account.error().kind == LocalKind::NotFound ? std::string(kNotReadBack)
                                                            : account.error().message);
  return std::move(*account);
}

LocalResult<Account> set_active_account(const Storage& storage, const std::string& id) {
  auto account = get_account(storage, id);
  if (!account) return account;
  auto written = storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(
        db, "INSERT OR REPLACE INTO meta (key, value) VALUES ('active_account_id', ?1)");
    q.bind(1, id);
    q.exec();
  });
  if (!written) return local_fail(LocalKind::Storage, written.error());
  return account;
}

Status delete_account_row(const Storage& storage, const std::string& id) {
  return storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM accounts WHERE id = ?1");
    q.bind(1, id);
    q.exec();
  });
}

}  // namespace sembrani::db
