#include "jobs/history.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "cdp/origin.h"
#include "cdp/runner.h"
#include "daily/calls.h"
#include "db/accounts.h"
#include "jobs/jobs.h"
#include "renaksi/calls.h"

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
constexpr const char* kListBatches =
    "SELECT id, type, label, created_at, count, records_json, undone, undone_at\n"
    "             FROM batches WHERE account_id = ?1 ORDER BY created_at DESC LIMIT 80";
constexpr const char* kMarkUndone = "UPDATE batches SET undone = 1, undone_at = ?1 WHERE id = ?2";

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
  auto undone_at = undone_at_column(q.getColumn(7));
  if (!id || !type || !label || !created_at || !undone_at || !q.getColumn(4).isInteger())
    return std::nullopt;
  auto records = parse_json(records_column(q.getColumn(5)));
  std::size_t record_count = records && records->is_array() ? records->size() : 0;
  return json{{"id", *id},
              {"type", *type},
              {"label", *label},
              {"createdAt", *created_at},
              {"count", q.getColumn(4).getInt64()},
              {"recordCount", record_count},
              {"undone", undone_column(q.getColumn(6))},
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

Result<std::string> require(const std::string& value, const char* field) {
  if (value.empty()) return fail(fmt::format(kUndoRecordIncomplete, field));
  return value;
}

// Deletes one stored record on e-Kinerja. A record with an empty path part is never sent: the
// request would address the collection instead of the record.
Status undo_record(cdp::CdpContext& ctx, const BatchRecord& r, std::int64_t port) {
  using cdp::encode_path_component;
  const bool scoped = r.kind == kRecordRenaksi || r.kind == kRecordEviden;
  const bool known = scoped || r.kind == kRecordDaily || r.kind == kRecordSkp;
  if (!known) return {};
  if (auto ok = require(r.id, "id"); !ok) return fail(ok.error());
  if (scoped) {
    if (auto ok = require(r.skp_id, "skpId"); !ok) return fail(ok.error());
    if (auto ok = require(r.periode, "periode"); !ok) return fail(ok.error());
  }
  cdp::KinerjaResult<json> result;
  if (r.kind == kRecordSkp)
    result =
        cdp::run_kinerja_request(ctx, "DELETE", "/api/skp/" + encode_path_component(r.id), port);
  else if (r.kind == kRecordDaily)
    result = daily::delete_daily_activity(ctx, r.id, port);
  else if (r.kind == kRecordEviden)
    result = renaksi::delete_eviden(ctx, r.skp_id, r.periode, r.id, r.bagian, port);
  else
    result = renaksi::delete_rencana_aksi(ctx, r.skp_id, r.periode, r.id, port);
  if (!result) return fail(result.error().message);
  return {};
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

void run_undo_job(app::AppState& app, const std::string& job_id, const std::string& batch_id,
                  const json& records, std::int64_t port) {
  const std::size_t total = records.is_array() ? records.size() : 0;
  std::size_t undone = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (app.jobs.with([&](JobRegistry& r) { return job_cancel_requested(r, job_id); })) break;

    auto record = read_batch_record(records[i]);
    Status outcome = record ? undo_record(app.cdp, *record, port) : Status{};
    std::string kind = record ? record->kind : std::string();
    std::string line = outcome ? fmt::format(kUndoRecordOk, kind)
                               : fmt::format(kUndoRecordFailed, outcome.error());
    if (outcome) ++undone;
    app.jobs.with([&](JobRegistry& r) {
      record_job_step(r, job_id, outcome.has_value(), std::move(line), app.clock);
    });

    random_delay(app.sleeper, kUndoPauseMinMs, kUndoPauseMaxMs);
  }

  // Marking the batch undone while some of its records are still on e-Kinerja would report a
  // failure as success and take away the user's way to try again.
  std::string now = rfc3339(app.clock.wall());
  if (std::size_t remaining = total - undone; remaining == 0) {
    (void)app.storage.with([&](SQLite::Database& db) {
      SQLite::Statement q(db, kMarkUndone);
      q.bind(1, now);
      q.bind(2, batch_id);
      q.exec();
    });
  } else {
    app.jobs.with([&](JobRegistry& r) {
      append_job_log(r, job_id, kLogWarn, fmt::format(kUndoRemaining, remaining), app.clock);
    });
  }
  app.jobs.with([&](JobRegistry& r) { finish_job(r, job_id, now); });
}

Reply handle_batches_list(app::AppState& app, const Request&) {
  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  return http::json_ok({{"batches", list_batches(app.storage, account->id)}});
}

Reply handle_batches_undo(app::AppState& app, const Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  std::string id = text_of(*body, "id").value_or("");

  auto account = db::resolve_active_account(app.storage);
  if (!account) return http::json_error(500, account.error());
  auto batch = load_batch(app.storage, id);
  if (!batch) return http::json_error_text(404, kBatchNotFound);
  if (text_of(*batch, "accountId").value_or("") != account->id)
    return http::json_error_text(403, kBatchOfOtherAccount);

  json records = (*batch)["records"];
  if (!records.is_array()) records = json::array();
  std::string job_id = app.jobs.with(
      [&](JobRegistry& r) { return create_job(r, kUndoJobType, records.size(), app.clock); });
  start_job_thread(
      app, job_id,
      [&app, job_id, batch_id = id, records = std::move(records), port = account->cdp_port] {
        run_undo_job(app, job_id, batch_id, records, port);
      });
  return http::json_ok({{"jobId", job_id}});
}

}  // namespace sembrani::jobs
