/*
 * Checks that one data folder has one running copy: a later claim hands over to the first, a
 * leftover socket file does not stop a new start, and long folder paths still get a usable socket
 * name.
 */
#include "shell/single_instance.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/test_app.h"

namespace sembrani::shell {
namespace {

TEST(SingleInstance, TheSecondClaimHandsShowToTheFirst) {
  testing::TempDir dir;
  Claim first = claim_instance(dir.path() / "data");
  ASSERT_EQ(first.outcome, ClaimOutcome::kFirst) << first.message;
  // Atomic because the callback may run on another thread than the test's.
  std::atomic<int> shown{0};
  serve_instance_requests(first.guard, [&] { ++shown; });

  Claim second = claim_instance(dir.path() / "data");
  EXPECT_EQ(second.outcome, ClaimOutcome::kHandedOver);
  // Read without waiting: the callback must have run by the time the second claim returns.
  EXPECT_EQ(shown.load(), 1);
  // A folder of its own is a program of its own.
  Claim other = claim_instance(dir.path() / "other");
  EXPECT_EQ(other.outcome, ClaimOutcome::kFirst);
}

TEST(SingleInstance, ALeftoverSocketFileDoesNotBlockTheNextStart) {
  testing::TempDir dir;
  fs::path data = dir.path() / "data";
  {
    Claim first = claim_instance(data);
    ASSERT_EQ(first.outcome, ClaimOutcome::kFirst);
    ::close(first.guard.lock_fd);  // as when the first copy ended: its socket file stays
    ::close(first.guard.listen_fd);
  }
  // Without the leftover file the next claim would prove nothing.
  ASSERT_TRUE(fs::exists(data / ".sembrani.sock"));
  Claim next = claim_instance(data);
  EXPECT_EQ(next.outcome, ClaimOutcome::kFirst) << next.message;
}

TEST(SingleInstance, ALongFolderGetsAnAbstractSocketName) {
  fs::path deep = fs::path("/tmp") / std::string(120, 'd');
  std::string name = instance_socket_name(deep);
  ASSERT_FALSE(name.empty());
  // A leading NUL marks a Linux abstract socket, which has no file and so leaves none behind.
  EXPECT_EQ(name.front(), '\0');
  EXPECT_NE(name, instance_socket_name(fs::path("/tmp") / std::string(121, 'd')));
  EXPECT_EQ(instance_socket_name("/tmp/x"), "/tmp/x/.sembrani.sock");
}

}  // namespace
}  // namespace sembrani::shell
