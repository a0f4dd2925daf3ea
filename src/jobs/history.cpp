#include "jobs/history.h"

#include <fmt/format.h>

#include "db/accounts.h"
#include "jobs/jobs.h"
#include "jobs/reporter.h"
#include "route/kit.h"

namespace sembrani::jobs {

using http::Reply;
using http::Request;

namespace {

// The first record creates the row; each later one is appended to what the row holds then, so
// records an undo has removed meanwhile stay removed. The label follows the count.
constexpr const char* kAddRecord =
    "INSERT INTO batches (id, account_id, type, label, created_at, count, records_json, undone) "
    "VALUES (?1, ?2, ?3, ?4, ?5, 1, json_array(json(?6)), 0) "
    "ON CONFLICT (id) DO UPDATE SET records_json = json_insert(records_json, '$[#]', json(?6)), "
    "count = count + 1, label = excluded.label, undone = 0, undone_at = NULL";
constexpr const char* kSelectBatch =
    "SELECT id, account_id, type, label, created_at, count, records_json, undone, undone_at "
    "FROM batches WHERE id = ?1";
constexpr const char* kSelectRecords = "SELECT records_json FROM batches WHERE id = ?1";
// The list reads the stored count, never the records: parsing every batch's records only to
// count them made the list cost milliseconds.
constexpr const char* kListBatches =
    "SELECT id, type, label, created_at, count, undone, undone_at\n"
    "             FROM batches WHERE account_id = ?1 ORDER BY created_at DESC LIMIT 80";
// What an undo leaves: the records still on e-Kinerja and their count, and the undone mark when
// none is left, in one statement, so the batch never says undone while it keeps records nor
// keeps records that are already gone.
constexpr const char* kWriteLeft =
    "UPDATE batches SET records_json = ?1, count = ?2, "
    "undone = CASE WHEN ?2 = 0 THEN 1 ELSE undone END, "
    "undone_at = CASE WHEN ?2 = 0 THEN ?3 ELSE undone_at END WHERE id = ?4";

std::optional<std::string> text_column(const SQLite::Column& c) {
  if (!c.isText()) return std::nullopt;
  return c.getString();
}

json text_or_null(const SQLite::Column& c) {
  return c.isText() ? json(c.getString()) : json(nullptr);
}

// records_json that cannot be read counts as "[]".
std::string records_column(const SQLite::Column& c) {
  return c.isText() ? c.getString() : std::string("[]");
}

bool undone_column(const SQLite::Column& c) {
  return c.isInteger() && c.getInt64() != 0;
}

// The undone time: text or null; any other stored type makes the row unreadable.
std::optional<json> undone_at_column(const SQLite::Column& c) {
  if (c.isNull()) return json(nullptr);
  if (c.isText()) return json(c.getString());
  return std::nullopt;
}

// The list row {id, type, label, createdAt, count, recordCount, undone, undoneAt}: a column that
// cannot be read is null, so the row is still shown.
json list_row(SQLite::Statement& q) {
  json count = q.getColumn(4).isInteger() ? json(q.getColumn(4).getInt64()) : json(nullptr);
  return json{{"id", text_or_null(q.getColumn(0))},
              {"type", text_or_null(q.getColumn(1))},
              {"label", text_or_null(q.getColumn(2))},
              {"createdAt", text_or_null(q.getColumn(3))},
              {"count", count},
              {"recordCount", count},
              {"undone", undone_column(q.getColumn(5))},
              {"undoneAt", undone_at_column(q.getColumn(6)).value_or(json(nullptr))}};
}

json list_batches(const db::Storage& storage, const std::string& account_id) {
  auto rows = storage.with([&](SQLite::Database& db) {
    json out = json::array();
    SQLite::Statement q(db, kListBatches);
    q.bind(1, account_id);
    while (q.executeStep()) out.push_back(list_row(q));
    return out;
  });
  return rows ? std::move(*rows) : json::array();
}

// How one record's undo went.
enum class Undone { Deleted, AlreadyGone, Failed };
struct UndoOutcome {
  Undone how;
  std::string message;  // of a failure
};

// Deletes one stored record on e-Kinerja through its kind's registered call. A record that is
// not an object, or of a kind nobody registered, has nothing to delete and counts as undone.
UndoOutcome undo_record(cdp::CdpContext& ctx, const UndoRegistry& kinds,
                        const std::optional<BatchRecord>& record, std::int64_t port) {
  if (!record) return {Undone::Deleted, {}};
  const UndoKind* kind = kinds.find(record->kind);
  if (!kind) return {Undone::Deleted, {}};
  for (const auto& field : kind->required)
    if (record->text(field).empty())
      return {Undone::Failed, fmt::format(kUndoRecordIncomplete, field)};
  auto result = kind->remove(ctx, *record, port);
  if (result) return {Undone::Deleted, {}};
  // What the undo wants is the record gone: a service that no longer has it says just that.
  if (result.error().kind == cdp::FailureKind::NotFound) return {Undone::AlreadyGone, {}};
  return {Undone::Failed, result.error().message};
}

std::string line_of(const UndoOutcome& outcome, const std::optional<BatchRecord>& record) {
  const std::string kind = record ? record->kind : std::string();
  switch (outcome.how) {
    case Undone::Deleted:
      return fmt::format(kUndoRecordOk, kind);
    case Undone::AlreadyGone:
      return fmt::format(kUndoRecordGone, kind);
    case Undone::Failed:
      break;
  }
  return fmt::format(kUndoRecordFailed, outcome.message);
}

// Writes back what an undo leaves of the batch: `ours` (the records it was given, less those
// gone) in place of the first `stored_ours` records the row holds, followed by whatever was
// appended after them meanwhile. Gives the number of records the row holds then.
Result<std::size_t> write_left(const db::Storage& storage, const std::string& batch_id,
                               std::size_t stored_ours, const json& ours, const std::string& now) {
  return storage.with([&](SQLite::Database& db) -> std::size_t {
    SQLite::Transaction tx(db);
    json all = ours;
    SQLite::Statement read(db, kSelectRecords);
    read.bind(1, batch_id);
    if (read.executeStep()) {
      auto stored = parse_json(records_column(read.getColumn(0)));
      if (stored && stored->is_array())
        for (std::size_t i = stored_ours; i < stored->size(); ++i) all.push_back((*stored)[i]);
    }
    read.reset();
    SQLite::Statement q(db, kWriteLeft);
    q.bind(1, dump_compact(all));
    q.bind(2, static_cast<std::int64_t>(all.size()));
    q.bind(3, now);
    q.bind(4, batch_id);
    q.exec();
    tx.commit();
    return all.size();
  });
}

}  // namespace

BatchRecorder::BatchRecorder(const db::Storage& storage, BatchInfo info)
    : storage_(&storage), info_(std::move(info)) {}

Status BatchRecorder::add(const BatchRecord& record) {
  ++created_;
  std::string label = info_.label ? info_.label(created_) : std::string();
  std::string stored;
  try {
    stored = dump_compact(record.stored());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return storage_->with([&](SQLite::Database& db) {
    SQLite::Statement q(db, kAddRecord);
    q.bind(1, info_.id);
    q.bind(2, info_.account_id);
    q.bind(3, info_.type);
    q.bind(4, label);
    q.bind(5, info_.created_at);
    q.bind(6, stored);
    q.exec();
  });
}

LocalResult<json> load_batch(const db::Storage& storage, const std::string& id) {
  auto found = storage.with([&](SQLite::Database& db) -> LocalResult<json> {
    SQLite::Statement q(db, kSelectBatch);
    q.bind(1, id);
    if (!q.executeStep()) return local_fail(LocalKind::NotFound, kBatchNotFound);
    auto unreadable = [&](const char* column) {
      return local_fail(
          LocalKind::Unreadable,
          fmt::format(kBatchUnreadable, id, fmt::format(kBatchColumnUnreadable, column)));
    };
    auto batch_id = text_column(q.getColumn(0));
    auto account_id = text_column(q.getColumn(1));
    auto type = text_column(q.getColumn(2));
    auto label = text_column(q.getColumn(3));
    auto created_at = text_column(q.getColumn(4));
    auto undone_at = undone_at_column(q.getColumn(8));
    if (!batch_id) return unreadable("id");
    if (!account_id) return unreadable("account_id");
    if (!type) return unreadable("type");
    if (!label) return unreadable("label");
    if (!created_at) return unreadable("created_at");
    if (!q.getColumn(5).isInteger()) return unreadable("count");
    if (!undone_at) return unreadable("undone_at");
    auto records = parse_json(records_column(q.getColumn(6)));
    return json{{"id", *batch_id},
                {"accountId", *account_id},
                {"type", *type},
                {"label", *label},
                {"createdAt", *created_at},
                {"count", q.getColumn(5).getInt64()},
                {"records", records ? std::move(*records) : json::array()},
                {"undone", undone_column(q.getColumn(7))},
                {"undoneAt", *undone_at}};
  });
  if (!found)
    return local_fail(LocalKind::Storage, fmt::format(kBatchUnreadable, id, found.error()));
  return std::move(*found);
}

void run_undo_job(const JobEnv& env, const db::Storage& storage, cdp::CdpContext& ctx,
                  const UndoRegistry& kinds, const std::string& job_id, const std::string& batch_id,
                  const json& records, std::int64_t port) {
  JobReporter job(env, job_id);
  const std::size_t total = records.is_array() ? records.size() : 0;
  // The batch row holds these records first (anything appended later follows them); `kept` are
  // those tried and still on e-Kinerja, in their stored order.
  std::size_t stored_ours = total;
  json kept = json::array();
  auto ours_from = [&](std::size_t next) {
    json ours = kept;
    for (std::size_t j = next; j < total; ++j) ours.push_back(records[j]);
    return ours;
  };
  std::size_t next = 0;
  for (; next < total; ++next) {
    if (job.cancelled()) break;
    const json& stored = records[next];
    const auto record = read_batch_record(stored);
    UndoOutcome outcome = undo_record(ctx, kinds, record, port);
    const bool gone = outcome.how != Undone::Failed;
    if (!gone) kept.push_back(stored);
    job.step(gone, line_of(outcome, record));
    // Written at once: a program that ends before this job does leaves the batch with exactly
    // what is still on e-Kinerja. A write that fails here is made good by the next one.
    if (gone) {
      json ours = ours_from(next + 1);
      if (write_left(storage, batch_id, stored_ours, ours, rfc3339(env.clock.wall())))
        stored_ours = ours.size();
    }
    job.pause(kUndoPauseMinMs, kUndoPauseMaxMs);
  }

  // Marking the batch undone while some of its records are still on e-Kinerja would report a
  // failure as success and take away the user's way to try again; keeping the records already
  // deleted would make every later undo fail on them and the batch never end.
  const json ours = ours_from(next);
  const std::string now = rfc3339(env.clock.wall());
  auto written = write_left(storage, batch_id, stored_ours, ours, now);
  const std::size_t remaining = written ? *written : ours.size();
  if (remaining != 0) job.log(kLogWarn, fmt::format(kUndoRemaining, remaining));
  if (!written) job.log(kLogErr, fmt::format(kUndoWriteBackFailed, written.error()));
  job.finish(now);
}

Reply handle_batches_list(const HistoryContext& ctx, const Request&) {
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  json members = json::object();
  members["batches"] = list_batches(ctx.storage, account->id);  // moved, not copied
  return http::json_ok(std::move(members));
}

Reply handle_batches_undo(const HistoryContext& ctx, const Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  std::string id = route::body_text(in->input, "id");
  const db::Account& account = in->account;

  auto loaded = load_batch(ctx.storage, id);
  if (!loaded) return http::local_failure_reply(loaded.error());
  json batch = std::move(*loaded);
  if (text_of(batch, "accountId").value_or("") != account.id)
    return http::json_error_text(403, kBatchOfOtherAccount);

  auto count_of = [](const json& b) {
    auto r = b.find("records");
    return r != b.end() && r->is_array() ? r->size() : std::size_t{0};
  };
  // One undo per batch at a time: two would send every delete twice and each write back what it
  // saw left. The check and the new job are one step under the registry lock.
  const JobEnv env = ctx.jobs;
  std::optional<std::string> running;
  std::string job_id = env.registry.with([&](JobRegistry& r) {
    running = find_running_job(r, kUndoJobType, id);
    if (running) return *running;
    std::string created = create_job(r, kUndoJobType, count_of(batch), env.clock);
    r.jobs.at(created).subject = id;
    return created;
  });
  if (running) return http::json_ok({{"jobId", job_id}});

  // Read the records again now that this job holds the batch: an undo that ended between the
  // first read and the claim has written back what it left, and only that may be sent.
  if (auto fresh = load_batch(ctx.storage, id)) batch = std::move(*fresh);
  json records = std::move(batch["records"]);
  if (!records.is_array()) records = json::array();
  env.registry.with([&](JobRegistry& r) {
    if (Job* job = find_job(r, job_id)) job->total = records.size();  // its body has not begun
  });

  start_job_thread(env, job_id,
                   [env, &storage = ctx.storage, &cdp = ctx.cdp, &kinds = ctx.kinds, job_id,
                    batch_id = id, records = std::move(records), port = account.cdp_port] {
                     run_undo_job(env, storage, cdp, kinds, job_id, batch_id, records, port);
                   });
  return http::json_ok({{"jobId", job_id}});
}

}  // namespace sembrani::jobs
