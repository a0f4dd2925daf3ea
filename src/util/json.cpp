#include "util/json.h"

#include "util/text.h"

namespace sembrani {

const json* member(const json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

json copy_or_null(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  return v ? *v : json(nullptr);
}

bool has(const json& obj, std::string_view key) {
  return member(obj, key) != nullptr;
}

std::optional<std::string> text_of(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::int64_t> int_of(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::optional<bool> bool_of(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

const json* obj_of(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  return v && v->is_object() ? v : nullptr;
}

const json* list_of(const json& obj, std::string_view key) {
  const json* v = member(obj, key);
  return v && v->is_array() ? v : nullptr;
}

bool json_truthy(const json* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer() || v->is_number_unsigned()) return *v == 1;
  if (v->is_string()) {
    std::string t = to_lower(trim(v->get_ref<const std::string&>()));
    return t == "true" || t == "1";
  }
  return false;
}

std::optional<json> clone_optional_json(const json* v) {
  if (!v) return std::nullopt;
  return *v;
}

json json_from_optional_text(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

std::optional<json> parse_json(std::string_view text) {
  json out = json::parse(text.begin(), text.end(), nullptr, false);
  if (out.is_discarded()) return std::nullopt;
  return out;
}

Result<json> parse_json_detailed(std::string_view text) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    return fail(e.what());
  }
}

std::string dump_compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string dump_pretty(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace sembrani
