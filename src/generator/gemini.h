// Where the Gemini key and model come from, and the models the user may choose. The key is a
// secret of the user: only `mask` ever reaches a reply. Computed on every use, never cached.
#pragma once

#include <string>
#include <string_view>

#include "db/storage.h"
#include "platform/platform.h"
#include "util/json.h"

namespace sembrani::generator {

inline constexpr const char* kDefaultGeminiModel = "gemini-4-hydrogen";

struct GeminiConfig {
  std::string key;     // empty: none configured
  std::string source;  // "db", "env" or "none"
  std::string mask;    // "••••" + the key's last four characters; empty without a key
  std::string model;
};

// The stored key, else the environment variable GEMINI_API_KEY (read through env), else none
// (both trimmed); the stored model when not blank, else the default.
GeminiConfig gemini_config(const db::Storage& storage, const platform::Environment& env);
json list_gemini_models();
// Exact match, case-sensitive, no trimming.
bool is_supported_gemini_model(std::string_view model);

}  // namespace sembrani::generator
