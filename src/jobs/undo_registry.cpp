#include "jobs/undo_registry.h"

namespace sembrani::jobs {

std::string BatchRecord::text(std::string_view key) const {
  return text_of(members, key).value_or("");
}

json BatchRecord::stored() const {
  json out = members.is_object() ? members : json::object();
  out["kind"] = kind;
  return out;
}

BatchRecord batch_record(std::string kind, json members) {
  if (!members.is_object()) members = json::object();
  members.erase("kind");
  return {std::move(kind), std::move(members)};
}

std::optional<BatchRecord> read_batch_record(const json& stored) {
  if (!stored.is_object()) return std::nullopt;
  return batch_record(text_of(stored, "kind").value_or(""), stored);
}

std::optional<std::string> created_record_id(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_string())
    return v->get_ref<const std::string&>().empty() ? std::nullopt
                                                    : std::optional(v->get<std::string>());
  if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  return std::nullopt;
}

void UndoRegistry::add(std::string kind, UndoKind entry) {
  kinds_.insert_or_assign(std::move(kind), std::move(entry));
}

const UndoKind* UndoRegistry::find(std::string_view kind) const {
  auto it = kinds_.find(kind);
  return it == kinds_.end() ? nullptr : &it->second;
}

}  // namespace sembrani::jobs
