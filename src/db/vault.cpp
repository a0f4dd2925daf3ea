#include "db/vault.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/platform.h"
#include "util/crypto.h"
#include "util/text.h"

namespace sembrani::db {

namespace {

namespace fs = std::filesystem;

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;

// A key file that stays unreadable while this process keeps finding it there (a file
// disappearing and reappearing between looks) gives up with this rather than loop.
constexpr const char* kKeyBeingWritten =
    "Kunci penyimpanan sesi sedang disiapkan. Silakan coba lagi.";

// Every first use in this process goes through one lock, so two threads can never each write a
// key and leave the other's rows unreadable. Other processes are kept apart by link(2) below.
std::mutex& key_file_mutex() {
  static std::mutex mu;
  return mu;
}

struct KeyFile {
  bool exists = false;
  std::optional<std::string> key;  // set when the file holds a usable key
};

Result<KeyFile> read_key_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return KeyFile{};
  auto text = platform::read_file(path);
  if (!text) return fail(text.error());
  KeyFile out;
  out.exists = true;
  std::string digits = trim(*text);
  if (auto key = crypto::hex_decode(digits); key && key->size() == kKeyBytes) out.key = *key;
  return out;
}

Result<std::string> new_key() {
  auto key = crypto::random_bytes(kKeyBytes);
  if (!key) return fail(key.error());
  return *key;
}

void sync_folder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The new key is written and synced under a private temporary name and then linked to the key
// name, which fails when that name exists: the key file is never seen half-written, and of two
// processes making it at once exactly one wins. None: another process won; read its key.
Result<std::optional<std::string>> link_new_key(const fs::path& key_path) {
  auto key = new_key();
  if (!key) return fail(key.error());
  fs::path tmp = key_path;
  tmp += ".tmp-" + crypto::hex_encode(crypto::random_bytes(6).value_or("tmp"));
  if (auto written = platform::write_private_file(tmp, crypto::hex_encode(*key), true); !written)
    return fail(written.error());
  int linked = ::link(tmp.c_str(), key_path.c_str());
  int link_error = errno;
  ::unlink(tmp.c_str());
  if (linked != 0) {
    if (link_error == EEXIST) return std::optional<std::string>{};
    if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != ENOTSUP)
      return fail(platform::error_text(link_error));
    // A folder without hard links (a FAT-formatted stick the portable program runs from): the
    // file is made exclusively and written at once; a reader that finds it still empty waits
    // for the second read.
    auto made = platform::write_private_file(key_path, crypto::hex_encode(*key), true);
    if (!made) {
      std::error_code ec;
      if (fs::exists(key_path, ec)) return std::optional<std::string>{};
      return fail(made.error());
    }
  }
  sync_folder(key_path.parent_path());
  return std::optional<std::string>(std::move(*key));
}

}  // namespace

Result<std::string> load_or_create_master_key(const fs::path& key_path, const Sleeper& pause) {
  std::lock_guard lock(key_file_mutex());
  bool damaged_before = false;
  for (int look = 0; look < 4; ++look) {
    auto found = read_key_file(key_path);
    if (!found) return fail(found.error());
    if (found->key) return *found->key;
    if (!found->exists) {
      auto made = link_new_key(key_path);
      if (!made) return fail(made.error());
      if (*made) return **made;
      continue;  // another process's file: read it
    }
    if (damaged_before) {
      // Damaged on two reads a pause apart: no writer is still at work on it. Replaced whole,
      // so no reader ever sees half a key.
      auto key = new_key();
      if (!key) return key;
      if (auto replaced = platform::replace_file_atomically(key_path, crypto::hex_encode(*key));
          !replaced)
        return fail(replaced.error());
      return key;
    }
    // An empty or short file may be another copy of the program (one that writes the file in
    // place) between creating it and writing it: its key must not be destroyed.
    damaged_before = true;
    pause(kKeySettle);
  }
  return fail(kKeyBeingWritten);
}

Status token_vault_store(const Storage& storage, const std::string& account_id, const json& tokens,
                         std::optional<std::int64_t> access_exp,
                         std::optional<std::int64_t> refresh_exp, const Clock& clock) {
  auto key = load_or_create_master_key(storage.master_key_path);
  if (!key) return fail(key.error());
  auto nonce = crypto::random_bytes(kNonceBytes);
  if (!nonce) return fail(nonce.error());
  auto sealed = crypto::aes_gcm_seal(*key, *nonce, dump_compact(tokens));
  if (!sealed) return fail(sealed.error());

  std::string ciphertext = crypto::base64_encode(sealed->ciphertext);
  std::string iv = crypto::base64_encode(*nonce);
  std::string tag = crypto::base64_encode(sealed->tag);
  std::string updated_at = rfc3339(clock.wall());

  return storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "INSERT OR REPLACE INTO token_vault (account_id, ciphertext, iv, auth_tag, "
                        "refresh_exp, access_exp, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    q.bind(1, account_id);
    q.bind(2, ciphertext);
    q.bind(3, iv);
    q.bind(4, tag);
    if (refresh_exp)
      q.bind(5, *refresh_exp);
    else
      q.bind(5);
    if (access_exp)
      q.bind(6, *access_exp);
    else
      q.bind(6);
    q.bind(7, updated_at);
    q.exec();
  });
}

std::optional<json> token_vault_status(const Storage& storage, const std::string& account_id) {
  auto row = storage.with([&](SQLite::Database& db) -> std::optional<json> {
    SQLite::Statement q(
        db, "SELECT refresh_exp, access_exp, updated_at FROM token_vault WHERE account_id = ?1");
    q.bind(1, account_id);
    if (!q.executeStep()) return std::nullopt;
    auto expiry = [&](int col, const char* number_key, const char* iso_key, json& out) {
      out[number_key] = nullptr;
      out[iso_key] = nullptr;
      if (q.getColumn(col).isNull()) return;
      std::int64_t seconds = q.getColumn(col).getInt64();
      out[number_key] = seconds;
      if (auto iso = rfc3339_from_unix(seconds)) out[iso_key] = *iso;
    };
    json out = json::object();
    expiry(0, "refreshExp", "refreshExpIso", out);
    expiry(1, "accessExp", "accessExpIso", out);
    out["updatedAt"] = q.getColumn(2).getString();
    return out;
  });
  if (!row) return std::nullopt;
  return *row;
}

Status token_vault_delete(const Storage& storage, const std::string& account_id) {
  return storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM token_vault WHERE account_id = ?1");
    q.bind(1, account_id);
    q.exec();
  });
}

Result<std::optional<VaultRecord>> token_vault_load(const Storage& storage,
                                                    const std::string& account_id) {
  struct Row {
    std::string ciphertext, iv, tag;
    std::optional<std::int64_t> access_exp, refresh_exp;
  };
  auto row = storage.with([&](SQLite::Database& db) -> std::optional<Row> {
    SQLite::Statement q(db,
                        "SELECT ciphertext, iv, auth_tag, access_exp, refresh_exp FROM token_vault "
                        "WHERE account_id = ?1");
    q.bind(1, account_id);
    if (!q.executeStep()) return std::nullopt;
    auto optional_int = [&](int col) -> std::optional<std::int64_t> {
      if (q.getColumn(col).isNull()) return std::nullopt;
      return q.getColumn(col).getInt64();
    };
    return Row{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
               optional_int(3), optional_int(4)};
  });
  if (!row) return fail(row.error());
  if (!*row) return std::optional<VaultRecord>{};

  // The key file is read outside the database lock.
  auto key = load_or_create_master_key(storage.master_key_path);
  if (!key) return fail(key.error());
  auto ciphertext = crypto::base64_decode((*row)->ciphertext);
  auto nonce = crypto::base64_decode((*row)->iv);
  auto tag = crypto::base64_decode((*row)->tag);
  if (!ciphertext || !nonce || !tag || nonce->size() != kNonceBytes) return fail(kVaultUnreadable);
  auto plain = crypto::aes_gcm_open(*key, *nonce, *ciphertext, *tag);
  if (!plain) return fail(kVaultUnreadable);
  auto tokens = parse_json(*plain);
  if (!tokens || !tokens->is_object()) return fail(kVaultUnreadable);

  VaultRecord rec;
  rec.access_token = text_of(*tokens, "accessToken");
  if (auto refresh = text_of(*tokens, "refreshToken"); refresh && !refresh->empty())
    rec.refresh_token = std::move(refresh);
  rec.access_exp = (*row)->access_exp;
  rec.refresh_exp = (*row)->refresh_exp;
  rec.tokens = std::move(*tokens);
  return std::optional<VaultRecord>(std::move(rec));
}

}  // namespace sembrani::db
