#include "cdp/origin.h"

#include <mutex>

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
  std::string normalised =
      (!path.empty() && path.front() == '/') ? std::string(path) : "/" + std::string(path);
  std::shared_lock lock(remote.origin_mu);
  const std::pair<const std::string, std::string>* best = nullptr;
  for (const auto& rewrite : remote.path_rewrites) {
    if (!normalised.starts_with(rewrite.first)) continue;
    if (!best || rewrite.first.size() > best->first.size()) best = &rewrite;
  }
  if (!best) return normalised;
  return best->second + normalised.substr(best->first.size());
}

std::string base_origin(const RemoteValues& remote) {
  std::shared_lock lock(remote.origin_mu);
  return remote.base_origin.value_or(remote.builtin_origin);
}

}  // namespace sembrani::cdp
