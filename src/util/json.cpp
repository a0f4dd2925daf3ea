/*
 * Reads members out of JSON values and converts between JSON text and trees. The readers go
 * through member, so a missing key and a value that is no object look alike to them. Parsing sends
 * the parser's events through DepthLimitedTree, which passes them to the library's tree builder
 * until the depth limit is exceeded. The pointers given by member, obj_of and list_of point into
 * the caller's value and are good only while it lives and is not changed.
 */
#include "util/json.h"

#include "util/text.h"

namespace sembrani {

const json* member(const json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A member that is present but null cannot be told from an absent one here; use has where that
// matters.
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

// Floating-point numbers match no branch, so 1.0 gives false although it equals 1. The text " True
// " gives true.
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

// A null pointer gives none, while a pointer to a JSON null gives an optional holding that null.
std::optional<json> clone_optional_json(const json* v) {
  if (!v) return std::nullopt;
  return *v;
}

json json_from_optional_text(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

namespace {

// nlohmann's own tree builder behind a depth count: the parse stops at the first array or object
// that would open deeper than the limit, so the deep tree is never built.
class DepthLimitedTree {
 public:
  // The second argument lets the builder throw on a syntax error; parse_json_detailed catches it
  // and keeps its message.
  explicit DepthLimitedTree(json& root) : tree_(root, true) {}

  bool null() { return tree_.null(); }
  bool boolean(bool v) { return tree_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return tree_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return tree_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return tree_.number_float(v, s);
  }
  bool string(json::string_t& v) { return tree_.string(v); }
  bool binary(json::binary_t& v) { return tree_.binary(v); }
  bool key(json::string_t& v) { return tree_.key(v); }
  // The depth is checked before the builder sees the event, so a refused container is never
  // created.
  bool start_object(std::size_t n) { return deeper() && tree_.start_object(n); }
  // Each end gives its level back, so siblings do not add up: "[[],[]]" reaches depth 2, not 3.
  bool end_object() { return --depth_, tree_.end_object(); }
  bool start_array(std::size_t n) { return deeper() && tree_.start_array(n); }
  bool end_array() { return --depth_, tree_.end_array(); }
  // Throws the parser's own error, as json::parse does.
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return tree_.parse_error(at, token, e);
  }

  bool too_deep() const { return too_deep_; }

 private:
  // Level 256 passes and level 257 is refused. Returning false makes sax_parse stop, and the flag
  // tells the caller that depth was the reason.
  bool deeper() {
    if (++depth_ <= kJsonDepthLimit) return true;
    too_deep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> tree_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

// A syntax error arrives as an exception and too much depth as a false return. A number beyond the
// range of a double, such as 1e999, also ends in the catch. On failure root may hold part of a
// tree, and it is dropped.
std::expected<json, JsonReadError> parse_json_detailed(std::string_view text) {
  json root;
  DepthLimitedTree tree(root);
  try {
    if (!json::sax_parse(text.begin(), text.end(), &tree)) {
      if (tree.too_deep())
        return std::unexpected(JsonReadError{
            true, "nested deeper than " + std::to_string(kJsonDepthLimit) + " levels"});
      return std::unexpected(JsonReadError{false, "invalid JSON"});
    }
  } catch (const json::exception& e) {
    return std::unexpected(JsonReadError{false, e.what()});
  }
  return root;
}

std::optional<json> parse_json(std::string_view text) {
  auto parsed = parse_json_detailed(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The default strict handler would throw on an invalid byte, so both dump functions ask for
// replacement.
std::string dump_compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string dump_pretty(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace sembrani
