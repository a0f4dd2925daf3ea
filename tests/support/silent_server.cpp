#include "support/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sembrani::testing {

struct SilentServer::Impl {
  int listener = -1;
  int wake = -1;  // an eventfd: release() ends the thread's poll
  std::uint16_t port = 0;
  mutable std::mutex m;
  mutable std::condition_variable changed;
  std::size_t accepted = 0;  // under m
  std::thread thread;

  void run() {
    std::vector<int> held;
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign({{wake, POLLIN, 0}, {listener, POLLIN, 0}});
      for (int fd : held) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents) break;
      // What clients send is dropped; a client that closed is let go.
      std::vector<int> kept;
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents) {
          char buf[4096];
          ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            ::close(fds[i].fd);
            continue;
          }
        }
        kept.push_back(fds[i].fd);
      }
      if (fds[1].revents & POLLIN) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          kept.push_back(fd);
          std::lock_guard lock(m);
          ++accepted;
          changed.notify_all();
        }
      }
      held.swap(kept);
    }
    for (int fd : held) ::close(fd);
  }
};

SilentServer::SilentServer(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(d.listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (d.listener < 0 || ::bind(d.listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(d.listener, SOMAXCONN) != 0 ||
      ::getsockname(d.listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (d.listener >= 0) ::close(d.listener);
    throw std::runtime_error("the silent stand-in cannot listen");
  }
  d.port = ntohs(a.sin_port);
  d.wake = ::eventfd(0, EFD_CLOEXEC);
  d.thread = std::thread([&d] { d.run(); });
}

SilentServer::~SilentServer() {
  release();
}

std::uint16_t SilentServer::port() const {
  return impl_->port;
}

std::string SilentServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::size_t SilentServer::accepted() const {
  std::lock_guard lock(impl_->m);
  return impl_->accepted;
}

bool SilentServer::wait_for_accepted(std::size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->m);
  return impl_->changed.wait_for(lock, bound, [&] { return impl_->accepted >= n; });
}

void SilentServer::release() {
  Impl& d = *impl_;
  if (!d.thread.joinable()) return;
  std::uint64_t one = 1;
  (void)::write(d.wake, &one, sizeof one);
  d.thread.join();
  ::close(d.listener);
  ::close(d.wake);
}

}  // namespace sembrani::testing
