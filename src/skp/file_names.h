// The file-name part of every download: only A-Z a-z 0-9 - . _ survive, so a name taken from an
// SKP id or a stored row can never break out of the Content-Disposition header or a folder.
#pragma once

#include <string>
#include <string_view>

namespace sembrani::skp {

// Every other character (a non-ASCII one counts once) becomes "_"; an empty text gives the
// fallback unchanged.
std::string sanitize_file_name(std::string_view text, std::string_view fallback);

}  // namespace sembrani::skp
