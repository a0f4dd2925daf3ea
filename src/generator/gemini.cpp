#include "generator/gemini.h"

#include <array>

#include "db/settings.h"
#include "util/text.h"

namespace sembrani::generator {

namespace {

constexpr std::array<const char*, 5> kModels = {"gemini-4-hydrogen", "gemini-3.5-flash-lite",
                                                "gemini-3.1-flash-lite", "gemini-4-argon",
                                                "gemini-4-carbon"};
constexpr const char* kBullets = "\u2022\u2022\u2022\u2022";

std::string last_chars(const std::string& text, size_t n) {
  size_t count = char_count(text);
  if (count <= n) return text;
  // Skip count - n characters from the front.
  std::string head = take_chars(text, count - n);
  return text.substr(head.size());
}

}  // namespace

GeminiConfig gemini_config(const db::Storage& storage, const platform::Environment& env) {
  GeminiConfig c;
  c.key = trim(db::get_global_setting(storage, db::kGeminiKeySetting).value_or(""));
  if (!c.key.empty()) {
    c.source = "db";
  } else {
    c.key = trim(env.get("GEMINI_API_KEY").value_or(""));
    c.source = c.key.empty() ? "none" : "env";
  }
  if (!c.key.empty()) c.mask = std::string(kBullets) + last_chars(c.key, 4);
  auto model = db::get_global_setting(storage, db::kGeminiModelSetting);
  c.model = model && !trim(*model).empty() ? *model : kDefaultGeminiModel;
  return c;
}

json list_gemini_models() {
  json out = json::array();
  for (const char* m : kModels) out.push_back(m);
  return out;
}

bool is_supported_gemini_model(std::string_view model) {
  for (const char* m : kModels)
    if (model == m) return true;
  return false;
}

}  // namespace sembrani::generator
