// URL parsing through libcurl's parser: only the parts this program compares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sembrani {

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // as the URL gives it; an IPv6 host keeps its brackets
  std::optional<int> explicit_port;  // only a port written in the URL
  // The port written in the URL, unless it is the scheme's default.
  std::optional<int> non_default_port;
  std::string path;

  // scheme://host[:port], the port only when it is not the scheme's default.
  std::string origin() const;
};

// Any scheme is accepted; a text without a scheme or host-less URLs of hierarchical schemes fail.
std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace sembrani
