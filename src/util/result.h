// Errors are values: a Result carries either the value or the user-facing (Indonesian) message.
#pragma once

#include <expected>
#include <string>

namespace sembrani {

template <class T>
using Result = std::expected<T, std::string>;

// For operations that give nothing on success.
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace sembrani
