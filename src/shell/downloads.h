// Where a download of the web view goes: the user's download folder under a name that cannot
// leave that folder, hide itself or replace a file already there.
#pragma once

#include <filesystem>
#include <string_view>

namespace sembrani::shell {

namespace fs = std::filesystem;

// The suggested name's last path segment with every byte other than A-Z a-z 0-9 - . _ ( ) and
// blank replaced by "_", no leading "." or blank, at most 150 bytes (the extension kept);
// "unduhan" when nothing is left.
std::string sanitize_download_name(std::string_view suggested);

// dir/name, or dir/"stem (n).ext" with the smallest n >= 1 that names no existing file.
fs::path unique_download_path(const fs::path& dir, std::string_view suggested);

}  // namespace sembrani::shell
