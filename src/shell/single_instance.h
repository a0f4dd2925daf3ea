// One copy of the program per data folder: a lock file (flock) plus a Unix socket beside it. The
// lock is taken before the storage, the server and the sign-in renewal start, so that a second
// copy never opens the database, binds a port or spends a refresh token: it hands "show" to the
// first copy over the socket and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace sembrani::shell {

namespace fs = std::filesystem;

// What the first copy keeps for as long as it runs. Both descriptors are close-on-exec, so a
// browser the program starts never inherits the lock.
struct InstanceGuard {
  int lock_fd = -1;
  int listen_fd = -1;
};

enum class ClaimOutcome { kFirst, kHandedOver, kUnreachable, kFailed };

struct Claim {
  ClaimOutcome outcome = ClaimOutcome::kFailed;
  InstanceGuard guard;  // set for kFirst
  std::string message;  // why, for kUnreachable and kFailed
};

// The address of the hand-over socket: "<data>/.sembrani.sock", or an abstract name derived from
// the folder when that path does not fit a socket address.
std::string instance_socket_name(const fs::path& data_dir);

// Takes the lock in the data folder. When another copy holds it, sends it "show" (the peer must
// run as the same user) and answers kHandedOver; kUnreachable when it holds the lock but does not
// answer within a few seconds.
Claim claim_instance(const fs::path& data_dir);

// The start-up's form: kFirst returns the guard; kHandedOver ends the process with 0; the other
// outcomes end it with a message on stderr and code 1.
InstanceGuard claim_single_instance_or_exit(const fs::path& data_dir);

// Serves the hand-over socket on a thread of its own for the rest of the process: each
// connection from the same user that sends "show" calls on_show (on that thread); others are
// closed unanswered.
void serve_instance_requests(const InstanceGuard& guard, std::function<void()> on_show);

}  // namespace sembrani::shell
