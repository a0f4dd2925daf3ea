// The delete call of every record kind a batch can hold. Each feature module that creates records
// on e-Kinerja registers its kinds (a registration function beside its e-Kinerja calls); app
// fills one registry at start-up. The undo job looks a record's kind up here, so the send history
// knows no feature. Filled before any thread reads it and never changed afterwards: no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/context.h"
#include "cdp/failure.h"
#include "util/json.h"

namespace sembrani::jobs {

inline constexpr const char* kDefaultBagian = "individu";

// One stored record as the undo reads it: a member that is absent or not text is the empty
// text, `bagian` then "individu".
struct BatchRecord {
  std::string kind;
  std::string id;
  std::string skp_id;
  std::string periode;
  std::string bagian = kDefaultBagian;
};
// None for a record that is not a JSON object.
std::optional<BatchRecord> read_batch_record(const json& value);

// Deletes one record on e-Kinerja through the account's DevTools port; the runner's result as it
// is (its kind tells the undo whether the record may still be there).
using UndoCall = std::function<cdp::KinerjaResult<json>(
    cdp::CdpContext& ctx, const BatchRecord& record, std::int64_t port)>;

struct UndoKind {
  // The stored members the delete puts into its path ("id", "skpId", ...), in the order they are
  // checked. A record where one of them is empty (or not text) is never sent: the request would
  // address the collection instead of the record.
  std::vector<std::string> required;
  UndoCall remove;
};

class UndoRegistry {
 public:
  // Registers the delete call of one kind; a second registration of the kind replaces the first.
  void add(std::string kind, UndoKind entry);
  // Null for a kind nobody registered: such a record has nothing to delete.
  const UndoKind* find(std::string_view kind) const;

 private:
  std::map<std::string, UndoKind, std::less<>> kinds_;
};

}  // namespace sembrani::jobs
