// How every e-Kinerja address is built: the service origin, the path actually called, and the
// percent-encoding of each id a caller puts into a path or query. The remote values are set only
// by a verified remote configuration; they live as long as the program behind a reader-writer
// lock, and are read here under the reader lock for a copy only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/guarded.h"

namespace sembrani::cdp {

// What a remote configuration changes in the addresses.
struct OriginOverrides {
  std::optional<std::string> base_origin;
  std::map<std::string, std::string> path_rewrites;  // API path prefix -> replacement
};

struct RemoteValues {
  explicit RemoteValues(std::string builtin) : builtin_origin(std::move(builtin)) {}

  const std::string builtin_origin;
  SharedGuarded<OriginOverrides> overrides;
};

// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX (upper-case hex).
std::string encode_path_component(std::string_view text);
// A leading "/" when missing, then the longest matching rewrite prefix replaced.
std::string resolve_api_path(const RemoteValues& remote, std::string_view path);
// The remote base origin when set, else the built-in origin.
std::string base_origin(const RemoteValues& remote);

}  // namespace sembrani::cdp
