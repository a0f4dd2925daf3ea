/*
 * Keeps an SKP's period summary as JSON text in a database row and gives it back as a file. Taking
 * a snapshot reads the summary from e-Kinerja through the account's port, then both stores it and
 * returns it in the reply. Listing and downloading work from the database alone, and a download
 * prints the compact stored text in its indented form.
 */
#include "skp/backups.h"

#include "db/backups.h"
#include "route/kit.h"
#include "skp/file_names.h"
#include "skp/read_model.h"
#include "skp/skp_target.h"
#include "util/crypto.h"
#include "util/text.h"
#include "util/time.h"

namespace sembrani::skp {

namespace {

constexpr const char* kJsonDownload = "application/json; charset=utf-8";
constexpr const char* kFallbackName = "backup.json";

}  // namespace

// An id of "1234567890" with the stamp "20250102_030405" gives "skp_12345678_20250102_030405.json"
// before the name filter.
std::string snapshot_file_name(const std::string& skp_id, const std::string& stamp) {
  return sanitize_file_name("skp_" + take_chars(skp_id, 8) + "_" + stamp + ".json", kFallbackName);
}

http::Reply handle_backup_snapshot(const SkpContext& ctx, const http::Request& req) {
  auto target = skp_target_of_body(ctx.storage, req);
  if (!target) return std::move(target).error();
  const std::string& skp_id = target->skp_id;
  const db::Account& account = target->account;
  auto summary = build_skp_summary(ctx.cdp, account.cdp_port, skp_id);
  if (!summary) return route::kinerja_error(summary.error());

  // Read once, so that the row id, the file name and both timestamps name the same moment.
  WallTime now = ctx.clock.wall();
  // A summary without "periods" is still kept, with null in its place.
  const json* periods = member(*summary, "periods");
  json snapshot = {{"exportedAt", rfc3339(now)},
                   {"skpId", skp_id},
                   {"summary", periods ? *periods : json(nullptr)}};
  db::BackupRow row;
  // Snapshots taken in the same millisecond differ only by the four characters from the UUID.
  row.id = "bk_" + std::to_string(to_unix_millis(now)) + "_" + crypto::uuid_v4().substr(0, 4);
  row.account_id = account.id;
  row.skp_id = skp_id;
  row.filename = snapshot_file_name(skp_id, utc_compact_stamp(now));
  row.created_at = rfc3339(now);
  // The text must be made before the reply below moves the snapshot away.
  row.snapshot_json = dump_compact(snapshot);
  // Best effort: the page downloads the file whether or not the row could be kept.
  (void)db::insert_backup(ctx.storage, row);
  return http::json_ok({{"file", row.filename}, {"snapshot", std::move(snapshot)}});
}

http::Reply handle_backups_list(const SkpContext& ctx, const http::Request&) {
  auto account = route::active_account(ctx.storage);
  if (!account) return std::move(account).error();
  return http::json_ok({{"backups", db::list_backups(ctx.storage, account->id)}});
}

http::Reply handle_backups_download(const SkpContext& ctx, const http::Request& req) {
  auto in = route::open_query(ctx.storage, req);
  if (!in) return std::move(in).error();
  auto it = in->input.find("id");
  std::string id = it == in->input.end() ? "" : it->second;
  auto row = db::find_backup(ctx.storage, id, in->account.id);
  if (!row) return http::local_failure_reply(row.error());
  // Parsing before sending turns a damaged row into an error reply instead of a broken file.
  auto snapshot = parse_json(row->snapshot_json);
  if (!snapshot) return http::local_failure_reply({LocalKind::Unreadable, db::kBackupUnreadable});
  return http::attachment(dump_pretty(*snapshot), kJsonDownload,
                          sanitize_file_name(row->filename, kFallbackName));
}

}  // namespace sembrani::skp
