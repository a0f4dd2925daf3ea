// A value behind its own mutex, reached only through `with`, which holds the lock for the
// lambda alone. Never call anything that waits (network, DevTools, sleep) inside the lambda.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace sembrani {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

// The reader-writer form, for values read on every request and written rarely: `read` holds the
// shared lock and hands the lambda a const value, `with` holds the exclusive lock. The same rule
// holds: the lambda copies or assigns, and never waits.
template <class T>
class SharedGuarded {
 public:
  SharedGuarded() = default;
  explicit SharedGuarded(T value) : value_(std::move(value)) {}
  SharedGuarded(const SharedGuarded&) = delete;
  SharedGuarded& operator=(const SharedGuarded&) = delete;

  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(mu_);
    return std::forward<F>(f)(std::as_const(value_));
  }
  template <class F>
  decltype(auto) with(F&& f) {
    std::unique_lock lock(mu_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::shared_mutex mu_;
  T value_{};
};

}  // namespace sembrani
