// What went wrong inside the program, beside the message the user reads, as the e-Kinerja road's
// failures carry theirs (cdp/failure.h). Callers decide from the kind, never from the text: the
// route layer picks the status from it in one place (http::local_failure_status), so a record
// that is not there and one that could not be read are never answered alike.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace sembrani {

enum class LocalKind {
  // What was asked for does not exist (or is another account's, which reads the same).
  NotFound,
  // It exists, but what is stored cannot be read: a damaged text, a row of the wrong shape.
  Unreadable,
  // The request cannot be carried out as it was made.
  InvalidInput,
  // The database or a file could not be used at all.
  Storage,
};

struct LocalFailure {
  LocalKind kind = LocalKind::Storage;
  std::string message;  // ready for the user

  bool operator==(const LocalFailure&) const = default;
};

template <class T>
using LocalResult = std::expected<T, LocalFailure>;

inline std::unexpected<LocalFailure> local_fail(LocalKind kind, std::string message) {
  return std::unexpected<LocalFailure>(LocalFailure{kind, std::move(message)});
}

}  // namespace sembrani
