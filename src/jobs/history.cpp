#include "jobs/history.h"

#include <fmt/format.h>

#include "db/accounts.h"
#include "jobs/jobs.h"

namespace sembrani::jobs {

using http::Reply;
using http::Request;

namespace {

constexpr const char* kInsertBatch =
    "INSERT OR REPLACE INTO batches (id, account_id, type, label, created_at, count, "
    "records_json, undone) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0)";
constexpr const char* kSelectBatch =
    "SELECT id, account_id, type, label, created_at, count, records_json, undone, undone_at "
    "FROM batches WHERE id = ?1";
// The list reads the stored count, never the records: parsing every batch's records only to
// count them made the list cost milliseconds.
constexpr const char* kListBatches =
    "SELECT id, type, label, created_at, count, undone, undone_at\n"
    "             FROM batches WHERE account_id = ?1 ORDER BY created_at DESC LIMIT 80";
// The end of an undo: the records still on e-Kinerja and their count, and the undone mark when
// none is left, in one statement, so the batch never says undone while it keeps records nor
// keeps records that are already gone.
constexpr const char* kEndUndo =
    "UPDATE batches SET records_json = ?1, count = ?2, "
    "undone = CASE WHEN ?2 = 0 THEN 1 ELSE undone END, "
    "undone_at = CASE WHEN ?2 = 0 THEN ?3 ELSE undone_at END WHERE id = ?4";

std::optional<std::string> text_column(const SQLite::Column& c) {
  if (!c.isText()) return std::nullopt;
  return c.getString();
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

// The list row {id, type, label, createdAt, count, recordCount, undone, undoneAt}; none when a
// column cannot be read.
std::optional<json> list_row(SQLite::Statement& q) {
  auto id = text_column(q.getColumn(0));
  auto type = text_column(q.getColumn(1));
  auto label = text_column(q.getColumn(2));
  auto created_at = text_column(q.getColumn(3));
  auto undone_at = undone_at_column(q.getColumn(6));
  if (!id || !type || !label || !created_at || !undone_at || !q.getColumn(4).isInteger())
    return std::nullopt;
  std::int64_t count = q.getColumn(4).getInt64();
  return json{{"id", *id},
              {"type", *type},
              {"label", *label},
              {"createdAt", *created_at},
              {"count", count},
              {"recordCount", count},
              {"undone", undone_column(q.getColumn(5))},
              {"undoneAt", *undone_at}};
}

json list_batches(const db::Storage& storage, const std::string& account_id) {
  auto rows = storage.with([&](SQLite::Database& db) {
    json out = json::array();
    SQLite::Statement q(db, kListBatches);
    q.bind(1, account_id);
    while (q.executeStep())
      if (auto row = list_row(q)) out.push_back(std::move(*row));
    return out;
  });
  return rows ? std::move(*rows) : json::array();
}

// Deletes one stored record on e-Kinerja through its kind's registered call. A record that is
// not an object, or of a kind nobody registered, has nothing to delete and counts as undone.
Status undo_record(cdp::CdpContext& ctx, const UndoRegistry& kinds, const json& stored,
                   std::int64_t port) {
  auto record = read_batch_record(stored);
  if (!record) return {};
  const UndoKind* kind = kinds.find(record->kind);
  if (!kind) return {};
  for (const auto& field : kind->required)
    if (text_of(stored, field).value_or("").empty())
      return fail(fmt::format(kUndoRecordIncomplete, field));
  auto result = kind->remove(ctx, *record, port);
  if (!result) return fail(result.error().message);
  return {};
}

std::string kind_of(const json& stored) {
  auto record = read_batch_record(stored);
  return record ? record->kind : std::string();
}

}  // namespace

json daily_batch_record(const std::string& id, const std::string& date, const std::string& start,
                        const std::string& end) {
  return {{"kind", kRecordDaily}, {"id", id}, {"date", date}, {"start", start}, {"end", end}};
}

json renaksi_batch_record(const std::string& id, const std::string& skp_id,
                          const std::string& periode) {
  return {{"kind", kRecordRenaksi}, {"id", id}, {"skpId", skp_id}, {"periode", periode}};
}

json eviden_batch_record(const std::string& id, const std::string& skp_id,
                         const std::string& periode, const std::string& bagian) {
  return {{"kind", kRecordEviden},
          {"id", id},
          {"skpId", skp_id},
          {"periode", periode},
          {"bagian", bagian}};
}

json skp_batch_record(const std::string& id) {
  return {{"kind", kRecordSkp}, {"id", id}};
}

Status save_batch(const db::Storage& storage, const std::string& id, const std::string& account_id,
                  const std::string& type, const std::string& label, const std::string& created_at,
                  const std::vector<json>& records) {
  std::string records_json;
  try {
    records_json = dump_compact(json(records));
  } catch (...) {
    records_json = "[]";
  }
  return storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, kInsertBatch);
    q.bind(1, id);
    q.bind(2, account_id);
    q.bind(3, type);
    q.bind(4, label);
    q.bind(5, created_at);
    q.bind(6, static_cast<std::int64_t>(records.size()));
    q.bind(7, records_json);
    q.exec();
  });
}

std::optional<json> load_batch(const db::Storage& storage, const std::string& id) {
  auto found = storage.with([&](SQLite::Database& db) -> std::optional<json> {
    SQLite::Statement q(db, kSelectBatch);
    q.bind(1, id);
    if (!q.executeStep()) return std::nullopt;
    auto batch_id = text_column(q.getColumn(0));
    auto account_id = text_column(q.getColumn(1));
    auto type = text_column(q.getColumn(2));
    auto label = text_column(q.getColumn(3));
    auto created_at = text_column(q.getColumn(4));
    auto undone_at = undone_at_column(q.getColumn(8));
    if (!batch_id || !account_id || !type || !label || !created_at || !undone_at ||
        !q.getColumn(5).isInteger())
      return std::nullopt;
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
  return found ? std::move(*found) : std::nullopt;
}

void run_undo_job(const JobEnv& env, const db::Storage& storage, cdp::CdpContext& ctx,
                  const UndoRegistry& kinds, const std::string& job_id, const std::string& batch_id,
                  const json& records, std::int64_t port) {
  const std::size_t total = records.is_array() ? records.size() : 0;
  json left = json::array();  // still on e-Kinerja, in their stored order
  for (std::size_t i = 0; i < total; ++i) {
    if (env.registry.with([&](JobRegistry& r) { return job_cancel_requested(r, job_id); })) {
      for (std::size_t j = i; j < total; ++j) left.push_back(records[j]);
      break;
    }

    Status outcome = undo_record(ctx, kinds, records[i], port);
    std::string line = outcome ? fmt::format(kUndoRecordOk, kind_of(records[i]))
                               : fmt::format(kUndoRecordFailed, outcome.error());
    if (!outcome) left.push_back(records[i]);
    env.registry.with([&](JobRegistry& r) {
      record_job_step(r, job_id, outcome.has_value(), std::move(line), env.clock);
    });

    random_delay(env.sleeper, env.random, kUndoPauseMinMs, kUndoPauseMaxMs);
  }

  // Marking the batch undone while some of its records are still on e-Kinerja would report a
  // failure as success and take away the user's way to try again; keeping the records already
  // deleted would make every later undo fail on them ("not found") and the batch never end.
  std::string now = rfc3339(env.clock.wall());
  const std::size_t remaining = left.size();
  Status written = storage.with([&](SQLite::Database& db) {
    SQLite::Statement q(db, kEndUndo);
    q.bind(1, dump_compact(left));
    q.bind(2, static_cast<std::int64_t>(remaining));
    q.bind(3, now);
    q.bind(4, batch_id);
    q.exec();
  });
  env.registry.with([&](JobRegistry& r) {
    if (remaining != 0)
      append_job_log(r, job_id, kLogWarn, fmt::format(kUndoRemaining, remaining), env.clock);
    if (!written)
      append_job_log(r, job_id, kLogErr, fmt::format(kUndoWriteBackFailed, written.error()),
                     env.clock);
    finish_job(r, job_id, now);
  });
}

Reply handle_batches_list(const HistoryContext& ctx, const Request&) {
  auto account = db::resolve_active_account(ctx.storage);
  if (!account) return http::local_failure_reply(account.error());
  json members = json::object();
  members["batches"] = list_batches(ctx.storage, account->id);  // moved, not copied
  return http::json_ok(std::move(members));
}

Reply handle_batches_undo(const HistoryContext& ctx, const Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  std::string id = text_of(*body, "id").value_or("");

  auto account = db::resolve_active_account(ctx.storage);
  if (!account) return http::local_failure_reply(account.error());
  auto batch = load_batch(ctx.storage, id);
  if (!batch) return http::json_error_text(404, kBatchNotFound);
  if (text_of(*batch, "accountId").value_or("") != account->id)
    return http::json_error_text(403, kBatchOfOtherAccount);

  auto count_of = [](const json& b) {
    auto r = b.find("records");
    return r != b.end() && r->is_array() ? r->size() : std::size_t{0};
  };
  // One undo per batch at a time: two would send every delete twice and each write back what it
  // saw left. The check and the new job are one step under the registry lock.
  std::optional<std::string> running;
  std::string job_id = ctx.jobs.registry.with([&](JobRegistry& r) {
    running = find_running_job(r, kUndoJobType, id);
    if (running) return *running;
    std::string created = create_job(r, kUndoJobType, count_of(*batch), ctx.jobs.clock);
    r.jobs.at(created).subject = id;
    return created;
  });
  if (running) return http::json_ok({{"jobId", job_id}});

  // Read the records again now that this job holds the batch: an undo that ended between the
  // first read and the claim has written back what it left, and only that may be sent.
  if (auto fresh = load_batch(ctx.storage, id)) batch = std::move(fresh);
  json records = std::move((*batch)["records"]);
  if (!records.is_array()) records = json::array();
  ctx.jobs.registry.with([&](JobRegistry& r) {
    if (Job* job = find_job(r, job_id)) job->total = records.size();  // its body has not begun
  });

  start_job_thread(
      ctx.jobs, job_id,
      [ctx, job_id, batch_id = id, records = std::move(records), port = account->cdp_port] {
        run_undo_job(ctx.jobs, ctx.storage, ctx.cdp, ctx.kinds, job_id, batch_id, records, port);
      });
  return http::json_ok({{"jobId", job_id}});
}

}  // namespace sembrani::jobs
