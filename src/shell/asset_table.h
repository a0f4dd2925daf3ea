// The web interface compiled into the program: every file of public/, sorted by path in byte
// order. Read-only data; served without locking or copying.
#pragma once

#include <span>
#include <string_view>

namespace sembrani::shell {

struct EmbeddedAsset {
  std::string_view path;  // relative, "/" separated, e.g. "js/core.js"
  std::string_view data;
};

std::span<const EmbeddedAsset> asset_table();

}  // namespace sembrani::shell
