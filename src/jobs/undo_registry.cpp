#include "jobs/undo_registry.h"

namespace sembrani::jobs {

std::optional<BatchRecord> read_batch_record(const json& value) {
  if (!value.is_object()) return std::nullopt;
  BatchRecord r;
  r.kind = text_of(value, "kind").value_or("");
  r.id = text_of(value, "id").value_or("");
  r.skp_id = text_of(value, "skpId").value_or("");
  r.periode = text_of(value, "periode").value_or("");
  r.bagian = text_of(value, "bagian").value_or(kDefaultBagian);
  return r;
}

void UndoRegistry::add(std::string kind, UndoKind entry) {
  kinds_.insert_or_assign(std::move(kind), std::move(entry));
}

const UndoKind* UndoRegistry::find(std::string_view kind) const {
  auto it = kinds_.find(kind);
  return it == kinds_.end() ? nullptr : &it->second;
}

}  // namespace sembrani::jobs
