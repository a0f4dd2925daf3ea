// The delete call of every record kind a batch can hold. Each feature module that creates records
// on e-Kinerja defines its kinds (their names, their stored form and their delete) beside its
// e-Kinerja calls and registers them; app fills one registry at start-up. The undo job looks a
// record's kind up here, so the send history knows no feature. Filled before any thread reads it
// and never changed afterwards: no lock.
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

// One record a job created on e-Kinerja: its kind and the members its delete needs. Stored flat,
// as {"kind": kind, member: value, ...}.
struct BatchRecord {
  std::string kind;
  json members = json::object();  // never holds "kind"

  // The member's text; empty when it is absent or not a text.
  std::string text(std::string_view key) const;
  // The stored form.
  json stored() const;

  bool operator==(const BatchRecord&) const = default;
};
// A record of this kind with these members ("kind" among them is ignored).
BatchRecord batch_record(std::string kind, json members);
// None for a stored value that is not a JSON object; a kind that is absent or not a text is
// the empty text.
std::optional<BatchRecord> read_batch_record(const json& stored);

// A created record's id as a batch records it: a non-empty text as it is, a whole number as its
// decimal text (the service answers either); anything else, the empty text included, is no id
// (a later path with it would address the collection instead of the record).
std::optional<std::string> created_record_id(const json* value);

// Deletes one record on e-Kinerja through the account's DevTools port; the runner's result as it
// is (its kind tells the undo whether the record may still be there, or is already gone).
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
