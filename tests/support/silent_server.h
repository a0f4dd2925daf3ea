// A stand-in for a service that never answers: it accepts every connection on 127.0.0.1 and
// holds it open, reading and dropping what the client sends, without a byte of reply. A client
// that calls it waits for its own time-out, or until release(). Used where a test or a benchmark
// needs requests that wait on e-Kinerja or a browser for as long as it likes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sembrani::testing {

class SilentServer {
 public:
  // Listens on 127.0.0.1:port (0: a free one); throws std::runtime_error when it cannot.
  explicit SilentServer(std::uint16_t port = 0);
  ~SilentServer();  // release()
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::uint16_t port() const;
  std::string origin() const;  // "http://127.0.0.1:<port>"

  // Connections accepted so far (also those the client has closed since).
  std::size_t accepted() const;
  // Waits until at least `n` connections were accepted; false when `bound` passed first.
  bool wait_for_accepted(std::size_t n, std::chrono::milliseconds bound) const;

  // Stops listening and closes every connection it holds, so that whoever waits on it fails at
  // once and a retry finds the port closed.
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::testing
