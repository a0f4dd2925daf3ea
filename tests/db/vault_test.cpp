#include "db/vault.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include "db/storage.h"
#include "support/helpers.h"
#include "support/storage_fixture.h"
#include "util/crypto.h"

namespace sembrani::db {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kAccount = "acc_default";  // the account every new database starts with

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

using testing::file_mode;
using testing::fixed_clock;

json session(const std::string& access, const std::string& refresh) {
  return {{"accessToken", access},
          {"refreshToken", refresh},
          {"accessExp", 1900000300},
          {"refreshExp", 1900003600},
          {"username", "199001012020121001"}};
}

class VaultTest : public testing::StorageTest {
 protected:
  void add_account(const std::string& id, int port) {
    exec("INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) VALUES ('" + id +
         "', 'x', '" + id + "', " + std::to_string(port) + ", '2026-01-01T00:00:00.000000+00:00')");
  }
  std::string column(const std::string& name) {
    auto v = s_.with([&](SQLite::Database& db) {
      return db.execAndGet("SELECT " + name + " FROM token_vault WHERE account_id = 'acc_default'")
          .getString();
    });
    return v.value_or("");
  }
};

TEST_F(VaultTest, StoredRecordReadsBackWithItsExpiriesAndTheStatusShowsThemWithoutDecrypting) {
  auto first = session("akses-satu", "segar-satu");
  ASSERT_TRUE(token_vault_store(s_, kAccount, first, 1900000300, 1900003600, fixed_clock(100)));
  std::string first_iv = column("iv");

  auto loaded = token_vault_load(s_, kAccount);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->tokens, first);
  EXPECT_EQ((*loaded)->access_token, "akses-satu");
  EXPECT_EQ((*loaded)->refresh_token, "segar-satu");
  EXPECT_EQ((*loaded)->access_exp, 1900000300);
  EXPECT_EQ((*loaded)->refresh_exp, 1900003600);

  auto status = token_vault_status(s_, kAccount);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (json{{"accessExp", 1900000300},
                           {"accessExpIso", "2030-03-17T17:51:40.000000+00:00"},
                           {"refreshExp", 1900003600},
                           {"refreshExpIso", "2030-03-17T18:46:40.000000+00:00"},
                           {"updatedAt", "1970-01-01T00:01:40.000000+00:00"}}));

  // A second store replaces the row, with a fresh nonce and its own write time.
  auto second = json{{"accessToken", "akses-dua"}, {"refreshToken", "segar-dua"}};
  ASSERT_TRUE(token_vault_store(s_, kAccount, second, std::nullopt, 5, fixed_clock(200)));
  EXPECT_NE(column("iv"), first_iv);
  EXPECT_EQ(column("COUNT(*)"), "1");
  auto again = token_vault_load(s_, kAccount);
  ASSERT_TRUE(again && again->has_value());
  EXPECT_EQ((*again)->tokens, second);
  EXPECT_EQ((*again)->access_exp, std::nullopt);
  EXPECT_EQ((*again)->refresh_exp, 5);
  EXPECT_EQ(token_vault_status(s_, kAccount)->at("updatedAt"), "1970-01-01T00:03:20.000000+00:00");
}

TEST_F(VaultTest, StatusShowsEachExpiryAsNumberAndTextOrNull) {
  struct Case {
    std::optional<std::int64_t> exp;
    json number, iso;
  };
  for (const auto& c :
       {Case{std::nullopt, nullptr, nullptr}, Case{0, 0, "1970-01-01T00:00:00.000000+00:00"},
        Case{253402300800, 253402300800, nullptr}}) {  // past the year 9999
    ASSERT_TRUE(token_vault_store(s_, kAccount, session("a", "r"), c.exp, c.exp, Clock{}));
    auto st = token_vault_status(s_, kAccount);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->at("accessExp"), c.number);
    EXPECT_EQ(st->at("refreshExp"), c.number);
    EXPECT_EQ(st->at("accessExpIso"), c.iso);
    EXPECT_EQ(st->at("refreshExpIso"), c.iso);
  }
}

TEST_F(VaultTest, AnAccountWithoutARowHasNoStatusNothingToLoadAndDeletesQuietly) {
  EXPECT_FALSE(token_vault_status(s_, kAccount));
  auto loaded = token_vault_load(s_, kAccount);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(token_vault_delete(s_, kAccount));

  ASSERT_TRUE(token_vault_store(s_, kAccount, session("a", "r"), 1, 2, Clock{}));
  ASSERT_TRUE(token_vault_delete(s_, kAccount));
  EXPECT_FALSE(token_vault_status(s_, kAccount));
  EXPECT_FALSE(token_vault_load(s_, kAccount)->has_value());
}

TEST_F(VaultTest, RefreshTokenIsGivenOnlyWhenItIsANonEmptyText) {
  for (const json& record : {json{{"accessToken", "a"}}, json{{"refreshToken", ""}},
                             json{{"refreshToken", 42}}, json{{"refreshToken", nullptr}}}) {
    ASSERT_TRUE(token_vault_store(s_, kAccount, record, std::nullopt, std::nullopt, Clock{}));
    auto loaded = token_vault_load(s_, kAccount);
    ASSERT_TRUE(loaded && loaded->has_value()) << record;
    EXPECT_EQ((*loaded)->refresh_token, std::nullopt) << record;
    EXPECT_EQ((*loaded)->tokens, record);
  }
}

TEST_F(VaultTest, ARowThatWasTamperedWithDoesNotOpen) {
  ASSERT_TRUE(token_vault_store(s_, kAccount, session("akses", "segar"), 1, 2, Clock{}));
  auto b64 = [](std::string_view s) { return crypto::base64_encode(s); };
  auto raw = [&](const char* col) { return *crypto::base64_decode(column(col)); };
  std::string ct = raw("ciphertext"), iv = raw("iv"), tag = raw("auth_tag");
  std::string flipped_ct = ct, flipped_tag = tag;
  flipped_ct[3] ^= 0x01;
  flipped_tag[0] ^= 0x80;

  struct Case {
    const char* what;
    const char* col;
    std::string value;
  };
  for (const auto& c :
       {Case{"ciphertext byte", "ciphertext", b64(flipped_ct)},
        Case{"shortened ciphertext", "ciphertext", b64(ct.substr(1))},
        Case{"tag byte", "auth_tag", b64(flipped_tag)},
        Case{"short tag", "auth_tag", b64(tag.substr(0, 12))}, Case{"empty tag", "auth_tag", ""},
        Case{"16-byte nonce", "iv", b64(iv + "1234")},
        Case{"nonce not Base64", "iv", "!!not-base64!!"}}) {
    ASSERT_TRUE(token_vault_store(s_, kAccount, session("akses", "segar"), 1, 2, Clock{}));
    exec(std::string("UPDATE token_vault SET ") + c.col + " = '" + c.value + "'");
    auto loaded = token_vault_load(s_, kAccount);
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_EQ(loaded.error(), kVaultUnreadable) << c.what;
  }
}

TEST_F(VaultTest, TheKeyFileIsMadeOnceAsSixtyFourLowerCaseDigitsReadableOnlyByItsOwner) {
  ASSERT_FALSE(fs::exists(s_.master_key_path));
  auto key = load_or_create_master_key(s_.master_key_path);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ(file_mode(s_.master_key_path), 0600u);
  std::string text = read_file(s_.master_key_path);
  EXPECT_EQ(text, crypto::hex_encode(*key));  // lower case, no line end

  EXPECT_EQ(load_or_create_master_key(s_.master_key_path), *key);
  EXPECT_EQ(read_file(s_.master_key_path), text);
}

TEST_F(VaultTest, AUsableKeyFileIsKeptAsItIsAndADamagedOneIsReplacedByAPrivateNewKey) {
  const std::string hex64 = crypto::hex_encode(std::string(32, '\x5a'));  // "5a5a..."
  std::string upper = hex64;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string content;
    bool kept;
  };
  for (const auto& c :
       {Case{"upper case with line end", upper + "\n", true},
        Case{"blanks around", "  " + hex64 + " \r\n", true},
        Case{"62 digits", hex64.substr(0, 62), false}, Case{"66 digits", hex64 + "ab", false},
        Case{"odd length", hex64.substr(0, 63), false},
        Case{"not hexadecimal", "zz" + hex64.substr(2), false}, Case{"empty", "", false}}) {
    fs::remove(s_.master_key_path);
    write_file(s_.master_key_path, c.content);
    fs::permissions(s_.master_key_path, fs::perms(0644));
    int pauses = 0;
    auto key =
        load_or_create_master_key(s_.master_key_path, [&](std::chrono::milliseconds) { ++pauses; });
    ASSERT_TRUE(key) << c.what << ": " << key.error();
    // A damaged file is read twice, a pause apart, before it is replaced.
    EXPECT_EQ(pauses, c.kept ? 0 : 1) << c.what;
    if (c.kept) {
      EXPECT_EQ(*key, std::string(32, '\x5a')) << c.what;
      EXPECT_EQ(read_file(s_.master_key_path), c.content) << c.what;
    } else {
      EXPECT_EQ(key->size(), 32u) << c.what;
      EXPECT_EQ(read_file(s_.master_key_path), crypto::hex_encode(*key)) << c.what;
      EXPECT_EQ(file_mode(s_.master_key_path), 0600u) << c.what;
    }
  }
  // The replacement went through a temporary file of its own; none is left behind.
  for (const auto& entry : fs::directory_iterator(s_.data_dir))
    EXPECT_EQ(entry.path().filename().string().find(".master.key.tmp"), std::string::npos)
        << entry.path();
}

TEST_F(VaultTest, AKeyFileThatIsEmptyAtFirstAndThenFilledIsUsedNotReplaced) {
  // Another copy of the program has created the file and not yet written its key.
  write_file(s_.master_key_path, "");
  const std::string theirs = crypto::hex_encode(std::string(32, '\x42'));
  auto key = load_or_create_master_key(s_.master_key_path, [&](std::chrono::milliseconds) {
    write_file(s_.master_key_path, theirs);  // ... and now it has
  });
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(*key, std::string(32, '\x42'));
  EXPECT_EQ(read_file(s_.master_key_path), theirs);
}

TEST_F(VaultTest, ProcessesMakingTheKeyAtOnceAllGetTheOneInTheFile) {
  constexpr int kProcesses = 6;
  for (int round = 0; round < 10; ++round) {
    fs::remove(s_.master_key_path);
    int go[2], answers[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(answers), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        char c;
        (void)::read(go[0], &c, 1);  // returns when the parent closes its end: all start at once
        auto key = load_or_create_master_key(s_.master_key_path);
        std::string line = (key ? crypto::hex_encode(*key) : "GAGAL:" + key.error()) + "\n";
        (void)::write(answers[1], line.data(), line.size());
        ::_exit(0);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    ::close(answers[1]);
    std::string all;
    char buf[512];
    for (ssize_t n; (n = ::read(answers[0], buf, sizeof buf)) > 0;) all.append(buf, n);
    ::close(answers[0]);
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);

    const std::string in_file = read_file(s_.master_key_path);
    ASSERT_EQ(in_file.size(), 64u) << "round " << round;
    std::string expected;
    for (int i = 0; i < kProcesses; ++i) expected += in_file + "\n";
    EXPECT_EQ(all, expected) << "round " << round;
  }
}

TEST_F(VaultTest, ReplacingADamagedKeyLeavesEarlierRowsUnreadableNotMisread) {
  ASSERT_TRUE(token_vault_store(s_, kAccount, session("akses", "segar"), 1, 2, Clock{}));
  write_file(s_.master_key_path, "rusak");
  auto loaded = token_vault_load(s_, kAccount);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), kVaultUnreadable);
  EXPECT_EQ(read_file(s_.master_key_path).size(), 64u);
  // A new store under the new key reads back.
  ASSERT_TRUE(token_vault_store(s_, kAccount, session("akses", "segar"), 1, 2, Clock{}));
  EXPECT_TRUE(token_vault_load(s_, kAccount));
}

TEST_F(VaultTest, AKeyFileThatCannotBeMadeFailsTheStoreWithAMessageAndWritesNoRow) {
  fs::create_directories(s_.master_key_path);  // a folder where the file should be
  auto stored = token_vault_store(s_, kAccount, session("akses", "segar"), 1, 2, Clock{});
  ASSERT_FALSE(stored);
  EXPECT_FALSE(stored.error().empty());
  EXPECT_FALSE(token_vault_status(s_, kAccount));
}

TEST_F(VaultTest, TwoFirstUsesAtOnceShareOneKeySoBothRowsOpen) {
  add_account("acc_kedua", 9301);
  for (int round = 0; round < 25; ++round) {
    fs::remove(s_.master_key_path);
    std::latch start(2);
    Status results[2];
    auto store = [&](int i, const char* account) {
      start.arrive_and_wait();
      results[i] =
          token_vault_store(s_, account, session("a", "r" + std::to_string(i)), 1, 2, Clock{});
    };
    std::thread t1(store, 0, kAccount), t2(store, 1, "acc_kedua");
    t1.join();
    t2.join();
    ASSERT_TRUE(results[0]) << results[0].error();
    ASSERT_TRUE(results[1]) << results[1].error();
    for (const char* account : {kAccount, "acc_kedua"}) {
      auto loaded = token_vault_load(s_, account);
      ASSERT_TRUE(loaded) << "round " << round << " " << account << ": " << loaded.error();
      ASSERT_TRUE(loaded->has_value());
    }
  }

  // Many threads asking for the key at once all get the one that ends up in the file.
  fs::remove(s_.master_key_path);
  std::vector<std::string> keys(8);
  std::latch start(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < keys.size(); ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      keys[i] = load_or_create_master_key(s_.master_key_path).value_or("");
    });
  for (auto& t : threads) t.join();
  std::string in_file = *crypto::hex_decode(read_file(s_.master_key_path));
  for (const auto& k : keys) EXPECT_EQ(k, in_file);
}

TEST_F(VaultTest, TheDatabaseFilesHoldNoTokenInTheClear) {
  const std::string access = "AKSES-eyJhbGciOiJSUzI1NiJ9-rahasia";
  const std::string refresh = "SEGAR-eyJhbGciOiJIUzI1NiJ9-rahasia";
  ASSERT_TRUE(token_vault_store(s_, kAccount, session(access, refresh), 1, 2, Clock{}));
  int files = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path p = s_.db_path;
    p += suffix;
    if (!fs::exists(p)) continue;
    ++files;
    std::string bytes = read_file(p);
    EXPECT_EQ(bytes.find(access), std::string::npos) << p;
    EXPECT_EQ(bytes.find(refresh), std::string::npos) << p;
    EXPECT_EQ(bytes.find("rahasia"), std::string::npos) << p;
  }
  EXPECT_GE(files, 1);
  EXPECT_TRUE(fs::exists(fs::path(s_.db_path).concat("-wal")));  // the row sits in the log first
}

}  // namespace
}  // namespace sembrani::db
