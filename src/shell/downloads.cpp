/*
 * Reduces a suggested name to one path segment of plain ASCII, then probes the folder for a free
 * variant of it. unique_download_path runs the name filter itself, so it takes the raw suggestion.
 * It returns a path only and creates no file.
 */
#include "shell/downloads.h"

#include <string>

namespace sembrani::shell {

std::string sanitize_download_name(std::string_view suggested) {
  // Both separators count: "a/b\c.pdf" gives "c.pdf", and a name that ends in one becomes empty.
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string out;
  // Works on bytes, so a two-byte UTF-8 letter becomes two underscores.
  for (unsigned char c : suggested) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '(' || c == ')' || c == ' ';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(0, 1);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  constexpr std::size_t kMax = 150;
  if (out.size() > kMax) {
    auto dot = out.rfind('.');
    // An extension counts only up to 12 bytes with its dot: a 200-byte name ending in ".pdf" keeps
    // 146 bytes plus ".pdf".
    std::string ext = (dot != std::string::npos && out.size() - dot <= 12) ? out.substr(dot) : "";
    out = out.substr(0, kMax - ext.size()) + ext;
  }
  bool only_underscores = out.find_first_not_of('_') == std::string::npos;
  return out.empty() || only_underscores ? std::string("unduhan") : out;
}

fs::path unique_download_path(const fs::path& dir, std::string_view suggested) {
  std::string name = sanitize_download_name(suggested);
  std::error_code ec;
  fs::path candidate = dir / name;
  // symlink_status does not follow links, so a dangling link also counts as taken.
  if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  // Only the last dot splits: "a.tar.gz" becomes "a.tar (1).gz".
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 1;; ++n) {
    candidate = dir / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

}  // namespace sembrani::shell
