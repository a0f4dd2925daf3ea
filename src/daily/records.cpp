#include "daily/records.h"

#include <fmt/format.h>

#include "cdp/origin.h"
#include "cdp/runner.h"
#include "db/accounts.h"
#include "renaksi/eviden.h"
#include "route/kit.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::daily {

namespace {

constexpr const char* kDefaultSumber = "ekinerja";

// Members passed through as the page holds them (null when absent).
constexpr const char* kCopied[] = {
    "renaksi_id",
    "renaksi_organisasi_id",
    "rhk_id",
    "rhk_organisasi_id",
    "indikator_id",
    "indikator_organisasi_id",
    "jenis",
    "ref_kegiatan_id",
    "eviden",
    "realisasi",
    "realisasi_activity",
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "1" or "0", always the one-character text.
const char* flag(const json& item, std::string_view key) {
  return json_truthy(member(item, key)) ? "1" : "0";
}

}  // namespace

std::string extract_clock_time(const json* value) {
  if (!value || !value->is_string()) return {};
  const std::string& s = value->get_ref<const std::string&>();
  if (s.size() <= 4 || s.find(':') == std::string::npos) return s;
  // Bytes of a multi-byte character are never ASCII digits or ":", so a byte scan finds the
  // same place as a scan over characters.
  for (size_t i = 0; i + 5 <= s.size(); ++i)
    if (is_digit(s[i]) && is_digit(s[i + 1]) && s[i + 2] == ':' && is_digit(s[i + 3]) &&
        is_digit(s[i + 4]))
      return s.substr(i, 5);
  return s;
}

Result<json> daily_update_body(std::string_view activity_id, const json& item) {
  auto skp_id = text_of(item, "skp_id");
  if (!skp_id || skp_id->empty()) return fail(kSkpIdRequired);
  // The record carries the period id already (as e-Kinerja gave it, or as the planner cut it
  // from the key once): cutting it again at its own hyphen ("3-h" -> "h") would move the
  // activity out of its period.
  std::string periode_id = text_of(item, "periode_id").value_or("");
  if (periode_id.empty()) return fail(kPeriodeIdRequired);
  // A present date_formatted decides even when it is not a text.
  std::string day = has(item, "date_formatted") ? text_of(item, "date_formatted").value_or("")
                                                : text_of(item, "date").value_or("");
  auto link = renaksi::normalize_evidence_link(text_of(item, "bukti_eviden").value_or(""));
  if (!link) return fail(link.error());
  // A cut link would be saved as a different, broken one: refused instead.
  if (*link)
    if (std::size_t n = char_count(**link); n > kDailyLinkMax)
      return fail(fmt::format(kDailyLinkTooLong, n, kDailyLinkMax));

  json body = json::object();
  for (const char* key : kCopied)
    body[key] = clone_optional_json(member(item, key)).value_or(nullptr);
  auto satuan = text_of(item, "satuan_activity");
  body["id"] = std::string(activity_id);
  body["skp_id"] = *skp_id;
  body["periode_id"] = periode_id;
  body["kegiatan"] = take_chars(trim(text_of(item, "kegiatan").value_or("")), kKegiatanMax);
  body["bukti_eviden"] = *link ? json(**link) : json(nullptr);
  body["sumber"] = text_of(item, "sumber").value_or(kDefaultSumber);
  body["date"] = day;
  body["date_formatted"] = day;
  body["start"] = extract_clock_time(member(item, "start"));
  body["end"] = extract_clock_time(member(item, "end"));
  body["satuan_activity"] =
      satuan && !satuan->empty() ? json(take_chars(*satuan, kSatuanActivityMax)) : json(nullptr);
  body["is_selesai"] = flag(item, "is_selesai");
  body["is_cuti"] = flag(item, "is_cuti");
  body["timezone"] = text_of(item, "timezone").value_or(kDefaultTimezone);
  return body;
}

cdp::KinerjaResult<json> update_daily_activity(cdp::CdpContext& ctx, std::int64_t port,
                                               std::string_view activity_id, const json& item) {
  if (activity_id.empty()) return cdp::refuse_input(kActivityIdRequired);
  auto body = daily_update_body(activity_id, item);
  if (!body) return cdp::refuse_input(body.error());
  std::string path = "/api/daily_activity/" + cdp::encode_path_component(activity_id);
  return cdp::run_kinerja_request(ctx, "PUT", path, port, &*body);
}

http::Reply handle_daily_get(const DailyContext& ctx, const http::Request& req) {
  auto in = route::open_query(ctx.storage, req);
  if (!in) return std::move(in).error();
  http::QueryMap& query = in->input;
  const db::Account& account = in->account;
  return route::kinerja_reply(
      skp::fetch_daily_activities(ctx.cdp, account.cdp_port, query["skpId"], query["periode"]));
}

http::Reply handle_daily_put(const DailyContext& ctx, const http::Request& req) {
  auto in = route::open_body(ctx.storage, req);
  if (!in) return std::move(in).error();
  const json& body = in->input;
  const db::Account& account = in->account;
  // An absent item is an empty object; any other value is checked (and refused) as it is.
  const json* item = member(body, "item");
  return route::kinerja_reply(update_daily_activity(
      ctx.cdp, account.cdp_port, route::body_text(body, "id"), item ? *item : json::object()));
}

}  // namespace sembrani::daily
