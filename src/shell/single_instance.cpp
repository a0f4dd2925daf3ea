/*
 * Decides by a file lock which process owns a data folder, and carries one request between copies
 * over a Unix stream socket. The lock's winner clears a leftover socket file, binds and listens,
 * and serve_instance_requests then answers on a detached thread. A loser connects instead, sends
 * kShow and waits for kAck. The lock must come before the unlink and bind, or a starting copy
 * could remove the socket of a running one. The guard holds plain descriptors without a
 * destructor, so the lock stays held after the guard goes out of scope.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/platform.h"

namespace sembrani::shell {

namespace {

constexpr const char* kShow = "show\n";
constexpr const char* kAck = "ok\n";

// The name must not be empty, since front() is read. An abstract name is bounded by the length
// alone, so 20 bytes count as 20; a file path of 20 bytes counts 21, for the terminating zero left
// by the memset.
bool make_address(const std::string& name, sockaddr_un& addr, socklen_t& len) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (name.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, name.data(), name.size());
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() +
                               (name.front() == '\0' ? 0 : 1));
  return true;
}

// The kernel supplies these credentials, not the peer's own message. A failed query counts as
// another user.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// Splits the limit into whole seconds and microseconds: 1500 ms gives 1 and 500000. On Linux the
// send timeout also bounds connect.
void set_timeouts(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// One attempt to hand "show" to the first copy; true once it acknowledged.
bool hand_over(const std::string& name) {
  sockaddr_un addr{};
  socklen_t len = 0;
  if (!make_address(name, addr, len)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  set_timeouts(fd, std::chrono::milliseconds(2000));
  // The user check stands before the send, so a listener of another user never receives the
  // request. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end
  // the process.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && peer_is_same_user(fd) &&
      ::send(fd, kShow, std::strlen(kShow), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(std::strlen(kShow))) {
    char buf[8] = {};
    ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
    // A timeout, a closed connection or any other text counts as no acknowledgement.
    ok = n > 0 && std::string_view(buf, static_cast<std::size_t>(n)) == kAck;
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string instance_socket_name(const fs::path& data_dir) {
  std::string path = (data_dir / ".sembrani.sock").string();
  // Linux gives sun_path 108 bytes, so paths up to 107 are used as they are; the strict comparison
  // leaves room for the terminating zero.
  if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
  // Too long for a socket path: an abstract name only this folder gives. Abstract names carry no
  // file permissions, which is why the peer's user is checked on both ends.
  return std::string(1, '\0') + "sembrani-" +
         std::to_string(std::hash<std::string>{}(data_dir.string()));
}

Claim claim_instance(const fs::path& data_dir) {
  // The outcome starts as kFailed, so the early returns below set only the message.
  Claim claim;
  (void)platform::create_private_dir(data_dir);
  fs::path lock_path = data_dir / ".sembrani.lock";
  // The lock belongs to the open file, not to the file's existence, so a lock file left by an
  // ended copy blocks nobody. O_NOFOLLOW refuses a symbolic link in its place.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    claim.message = "Gagal membuka kunci satu-salinan: " + std::string(std::strerror(errno));
    return claim;
  }
  std::string name = instance_socket_name(data_dir);
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    if (errno != EWOULDBLOCK) {
      claim.message = "Gagal mengunci folder data: " + std::string(std::strerror(errno));
      return claim;
    }
    // The first copy may hold the lock a moment before its socket listens: try for a while.
    for (int attempt = 0; attempt < 40; ++attempt) {
      if (hand_over(name)) {
        claim.outcome = ClaimOutcome::kHandedOver;
        return claim;
      }
      // Forty attempts with this pause cover about 4 s when every connect is refused at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    claim.outcome = ClaimOutcome::kUnreachable;
    claim.message = "Sembrani sudah berjalan, tetapi tidak menjawab permintaan untuk tampil.";
    return claim;
  }

  sockaddr_un addr{};
  socklen_t len = 0;
  int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0 || !make_address(name, addr, len)) {
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    claim.message = "Gagal membuat soket satu-salinan.";
    return claim;
  }
  // Holding the lock means any socket file left here belongs to a copy that has ended.
  if (name.front() != '\0') ::unlink(name.c_str());
  // Between bind and listen a connect is still refused; the other copy's retries bridge that gap.
  if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listen_fd, 8) != 0) {
    claim.message = "Gagal membuka soket satu-salinan: " + std::string(std::strerror(errno));
    ::close(listen_fd);
    ::close(lock_fd);
    return claim;
  }
  // Connecting to a socket file needs write permission on Linux, so this mode keeps other ordinary
  // users out. An abstract name has no file to change.
  if (name.front() != '\0') ::chmod(name.c_str(), 0600);
  claim.outcome = ClaimOutcome::kFirst;
  claim.guard = {lock_fd, listen_fd};
  return claim;
}

InstanceGuard claim_single_instance_or_exit(const fs::path& data_dir) {
  Claim claim = claim_instance(data_dir);
  switch (claim.outcome) {
    case ClaimOutcome::kFirst:
      return claim.guard;
    case ClaimOutcome::kHandedOver:
      // _Exit runs no destructors or exit handlers and need not flush the streams, hence the
      // explicit flush.
      std::fflush(stdout);
      std::_Exit(0);
    default:
      std::fprintf(stderr, "%s\n", claim.message.c_str());
      std::fflush(stderr);
      std::_Exit(1);
  }
}

// The thread is never joined and its loop has no exit, so whatever on_show refers to must live
// until the process ends.
void serve_instance_requests(const InstanceGuard& guard, std::function<void()> on_show) {
  int listen_fd = guard.listen_fd;
  std::thread([listen_fd, on_show = std::move(on_show)] {
    for (;;) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Other errors, such as running out of descriptors, may last; the pause keeps the loop
        // from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      // Connections are served one at a time, so without a limit one silent client would block all
      // later ones.
      set_timeouts(fd, std::chrono::milliseconds(2000));
      if (peer_is_same_user(fd)) {
        char buf[16] = {};
        ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
        if (n > 0 && std::string_view(buf, static_cast<std::size_t>(n)) == kShow) {
          // An exception leaving the thread's function would terminate the process. The
          // acknowledgement follows even then: it says that the request arrived, not that on_show
          // succeeded.
          try {
            on_show();
          } catch (...) {
          }
          (void)::send(fd, kAck, std::strlen(kAck), MSG_NOSIGNAL);
        }
      }
      ::close(fd);
    }
  }).detach();
}

}  // namespace sembrani::shell
