#include "cdp/origin.h"

#include <optional>
#include <utility>

namespace sembrani::cdp {

std::string encode_path_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                b == '-' || b == '.' || b == '_' || b == '~';
    if (keep) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::string resolve_api_path(const RemoteValues& remote, std::string_view path) {
  std::string normalised;
  normalised.reserve(path.size() + 1);
  if (path.empty() || path.front() != '/') normalised.push_back('/');
  normalised.append(path);
  auto best = remote.overrides.read([&](const OriginOverrides& o) {
    std::optional<std::pair<std::string, std::string>> found;
    for (const auto& [prefix, replacement] : o.path_rewrites) {
      if (!normalised.starts_with(prefix)) continue;
      if (!found || prefix.size() > found->first.size()) found.emplace(prefix, replacement);
    }
    return found;
  });
  if (!best) return normalised;
  return best->second.append(normalised, best->first.size());
}

std::string base_origin(const RemoteValues& remote) {
  return remote.overrides.read(
      [&](const OriginOverrides& o) { return o.base_origin.value_or(remote.builtin_origin); });
}

}  // namespace sembrani::cdp
