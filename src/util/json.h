// The program's JSON type and the lenient readers every module shares: a member of the wrong type
// counts as absent. The default nlohmann::json keeps object keys sorted, which is the order every
// reply and stored text promises.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace sembrani {

using json = nlohmann::json;

// The member, or null when the value is not an object or lacks it.
const json* member(const json& obj, std::string_view key);
// A copy of the member whatever its type; null when absent (or obj is no object).
json copy_or_null(const json& obj, std::string_view key);
bool has(const json& obj, std::string_view key);
std::optional<std::string> text_of(const json& obj, std::string_view key);
// Integer members only (a floating-point number counts as absent).
std::optional<std::int64_t> int_of(const json& obj, std::string_view key);
std::optional<bool> bool_of(const json& obj, std::string_view key);
const json* obj_of(const json& obj, std::string_view key);
const json* list_of(const json& obj, std::string_view key);

// true for the boolean true, the integer 1 and a text that trimmed and lower-cased is "true" or
// "1"; false for everything else, absent included.
bool json_truthy(const json* value);
std::optional<json> clone_optional_json(const json* value);
json json_from_optional_text(const std::optional<std::string>& text);

// Arrays and objects in a JSON text nest at most this deep. Copying, comparing or printing a
// value recurses once per level, so a deeper text (outside text can nest 100,000 levels in a few
// hundred kilobytes) is refused while it is read, before such a tree exists.
inline constexpr std::size_t kJsonDepthLimit = 256;

struct JsonReadError {
  bool too_deep = false;  // nested deeper than kJsonDepthLimit; otherwise not JSON at all
  std::string message;    // the parser's own description, or the depth
};

// The one parse of JSON text: one value (trailing text is an error), nested at most
// kJsonDepthLimit deep. Everything read from outside the program (request bodies, e-Kinerja,
// DevTools, Gemini, the configuration server, stored rows and files) goes through here.
std::expected<json, JsonReadError> parse_json_detailed(std::string_view text);
// The same, none for a text that is invalid or too deep.
std::optional<json> parse_json(std::string_view text);
// Compact text; invalid UTF-8 in strings is replaced, never thrown.
std::string dump_compact(const json& value);
// Indented by two spaces.
std::string dump_pretty(const json& value);

}  // namespace sembrani
