// Creating, switching and deleting accounts at the storage level: the profile folder name and
// the DevTools port a new account gets.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "db/accounts.h"
#include "support/storage_fixture.h"

namespace sembrani::db {
namespace {

using CreateTest = testing::StorageTest;

TEST(ProfileSlug, LowerCasedAsciiWithOneHyphenPerOtherCharacterCutAt22) {
  struct Case {
    std::string label, base;
  };
  for (const auto& c : {
           Case{"Akun Kantor / Guru", "akun-kantor---guru"},
           Case{"!!!", "akun"},
           Case{"   ", "akun"},
           Case{"  Guru SD  ", "guru-sd"},
           // One character, one hyphen, whatever its byte length.
           Case{"Café Ñandú 2", "caf---and--2"},
           // "İ" lower-cases to "i" and a combining dot: the dot is a character of its own.
           Case{"İzmir", "i-zmir"},
           Case{"İ", "i"},
           Case{"日本語", "akun"},
           Case{"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuv"},
           // The cut comes after the ends are stripped; a hyphen left at the cut stays.
           Case{"--abcdefghijklmnopqrstu vwx", "abcdefghijklmnopqrstu-"},
       })
    EXPECT_EQ(profile_slug_base(c.label), c.base) << c.label;
}

TEST_F(CreateTest, TheNewAccountIsStoredWithItsSlugAndFirstFreePortAndIsNotActive) {
  auto a = create_account(s_, {.label = "Akun Kedua", .nip = "1990", .default_lokasi = "Bogor"},
                          Clock{});
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->cdp_port, 9224);
  ASSERT_TRUE(a->id.starts_with("acc_")) << a->id;
  EXPECT_EQ(a->profile_slug, "akun-kedua-" + a->id.substr(a->id.size() - 4));
  EXPECT_EQ(a->nip, "1990");
  EXPECT_EQ(a->default_slot_preset, "sukabumi");
  EXPECT_EQ(a->default_lokasi, "Bogor");
  EXPECT_EQ(resolve_active_account(s_)->id, "acc_default");
}

TEST_F(CreateTest, PortIsOneAboveTheHighestEverGiven) {
  exec(
      "INSERT INTO accounts (id, label, profile_slug, cdp_port, created_at) VALUES "
      "('acc_far', 'Far', 'far', 9300, 'x')");
  auto next = create_account(s_, {.label = "B"}, Clock{});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->cdp_port, 9301);

  // The highest account goes; its browser may still run on that port, signed in as someone
  // else, so the port is never handed out again.
  ASSERT_TRUE(delete_account_row(s_, next->id));
  auto after = create_account(s_, {.label = "C"}, Clock{});
  EXPECT_EQ(after->cdp_port, 9302);
  ASSERT_TRUE(delete_account_row(s_, after->id));
  ASSERT_TRUE(delete_account_row(s_, "acc_far"));
  EXPECT_EQ(create_account(s_, {.label = "D"}, Clock{})->cdp_port, 9303);
}

TEST_F(CreateTest, AnEmptyTableStartsAtTheFirstPort) {
  exec("DELETE FROM accounts");
  EXPECT_EQ(create_account(s_, {.label = "A"}, Clock{})->cdp_port, 9223);
}

TEST_F(CreateTest, ManyCreationsAtOnceNeverShareAPort) {
  std::vector<std::thread> threads;
  std::mutex mu;
  std::set<std::int64_t> ports;
  int failures = 0;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      auto a = create_account(s_, {.label = "Akun " + std::to_string(i)}, Clock{});
      std::lock_guard lock(mu);
      if (a)
        ports.insert(a->cdp_port);
      else
        ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(ports.size(), 8u);
}

TEST_F(CreateTest, ANipAlreadyTakenFailsWithTheDatabaseMessage) {
  exec("UPDATE accounts SET nip = '1990'");
  auto clash = create_account(s_, {.label = "B", .nip = "1990"}, Clock{});
  ASSERT_FALSE(clash);
  EXPECT_TRUE(clash.error().starts_with("Gagal membuat akun: ")) << clash.error();
  EXPECT_NE(clash.error().find("UNIQUE"), std::string::npos) << clash.error();
}

TEST_F(CreateTest, SwitchingToAMissingAccountChangesNothing) {
  auto b = create_account(s_, {.label = "B"}, Clock{});
  EXPECT_EQ(set_active_account(s_, b->id)->id, b->id);
  EXPECT_EQ(resolve_active_account(s_)->id, b->id);
  EXPECT_EQ(set_active_account(s_, "acc_none").error(),
            (LocalFailure{LocalKind::NotFound, "Akun tidak ditemukan."}));
  EXPECT_EQ(resolve_active_account(s_)->id, b->id);
}

}  // namespace
}  // namespace sembrani::db
