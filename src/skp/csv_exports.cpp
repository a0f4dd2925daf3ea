/*
 * Turns e-Kinerja replies into CSV downloads: a recap with a row per indicator and a list with a
 * row per daily activity. Each handler opens the query, fetches the data, builds the text and
 * sends it as an attachment. Cells pass through line, which quotes them with csv_cell, and
 * file_text joins the finished lines. A missing list leaves just the header row, while a failed
 * fetch is answered as an error, not as an empty file.
 */
#include "skp/csv_exports.h"

#include <vector>

#include "route/kit.h"
#include "skp/file_names.h"
#include "skp/print_pages.h"
#include "skp/read_model.h"
#include "util/text.h"

namespace sembrani::skp {

namespace {

constexpr const char* kCsvType = "text/csv; charset=utf-8";
// The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding; without it some
// show accented letters wrongly.
constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr const char* kLineEnd = "\r\n";

// Static, so the loops below can bind a reference to it when a list is missing, without copying
// the list when it is present.
const json& empty_list() {
  static const json kEmpty = json::array();
  return kEmpty;
}

// A member copied into a cell only when it is a text.
std::string cell_text(const json& obj, std::string_view key) {
  return text_of(obj, key).value_or("");
}

std::string line(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += csv_cell(cells[i]);
  }
  return out;
}

// Line ends go between lines, so the last line has none.
std::string file_text(const std::vector<std::string>& lines) {
  std::string out = kBom;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += kLineEnd;
    out += lines[i];
  }
  return out;
}

// The evidence of one work result as "name: link" pairs joined by " | ", by the flat list's rule.
std::string evidence_text(const json& rhk) {
  std::string out;
  // The flattening takes a list of work results, so the single one is wrapped in an array.
  for (const json& item : flatten_skp_items(json::array({rhk}))) {
    if (!out.empty()) out += " | ";
    out += cell_text(item, "eviden") + ": " + cell_text(item, "bukti_eviden");
  }
  return out;
}

std::string yes_no(const json& activity, std::string_view key) {
  return json_truthy(member(activity, key)) ? "Ya" : "Tidak";
}

// "{prefix}_{the period id's first eight characters}.csv", through the one download-name filter.
std::string csv_name(std::string_view prefix, const std::string& periode) {
  // An extracted id of "abcdef123456" with the prefix "skp_rekap" gives "skp_rekap_abcdef12.csv".
  std::string name = std::string(prefix) + "_" + take_chars(extract_periode_id(periode), 8);
  return sanitize_file_name(name + ".csv", std::string(prefix) + ".csv");
}

}  // namespace

// A spreadsheet may run a cell that begins with one of these characters as a formula, so an
// apostrophe goes in front: =1+1 becomes "'=1+1", and a plain -5 gets one too. Each cell is
// quoted, which keeps commas and line breaks inside it, and inner quotes are doubled.
std::string csv_cell(std::string_view text) {
  std::string guarded;
  if (!text.empty() && std::string_view("+-=@\t\r").find(text.front()) != std::string_view::npos)
    guarded = "'";
  guarded += text;
  return "\"" + replace_char(guarded, '"', "\"\"") + "\"";
}

std::string skp_recap_csv(const json& detail) {
  std::vector<std::string> lines = {
      line({"No", "Jenis", "RHK", "Indikator", "Target", "Bukti Dukung", "Realisasi"})};
  const json* kinerja = list_of(detail, "kinerja");
  std::size_t no = 0;
  for (const json& rhk : kinerja ? *kinerja : empty_list()) {
    const json* indikators = list_of(rhk, "indikators");
    // A work result without an indicator list gives no row at all, and its evidence is left out
    // with it.
    if (!indikators) continue;
    std::string evidence = evidence_text(rhk);
    // The evidence repeats on every row of its work result, and the numbering runs on across
    // results: two with 2 and 3 indicators give rows 1 to 5.
    for (const json& ind : *indikators) {
      const json* realisasi = obj_of(ind, "realisasi");
      lines.push_back(line({std::to_string(++no), cell_text(rhk, "jenis"), cell_text(rhk, "rhk"),
                            cell_text(ind, "indikator"), cell_text(ind, "target"), evidence,
                            realisasi ? cell_text(*realisasi, "realisasi") : std::string()}));
    }
  }
  return file_text(lines);
}

std::string daily_activity_csv(const json& data) {
  // The order here must match the cells built below; nothing checks it. The first "Selesai" is the
  // end time, the second the yes-or-no mark from is_selesai.
  std::vector<std::string> lines = {line({"No", "Tanggal", "Mulai", "Selesai", "Kegiatan",
                                          "Realisasi", "Satuan", "Selesai", "Cuti", "Link Bukti"})};
  const json* activities = list_of(data, "activities");
  std::size_t no = 0;
  for (const json& a : activities ? *activities : empty_list()) {
    // A present realisasi_activity decides, even when it is no text.
    std::string_view realisasi = has(a, "realisasi_activity") ? "realisasi_activity" : "realisasi";
    lines.push_back(line({std::to_string(++no), cell_text(a, "date"), cell_text(a, "start"),
                          cell_text(a, "end"), cell_text(a, "kegiatan"), cell_text(a, realisasi),
                          cell_text(a, "satuan_activity"), yes_no(a, "is_selesai"),
                          yes_no(a, "is_cuti"), cell_text(a, "bukti_eviden")}));
  }
  return file_text(lines);
}

http::Reply handle_export_daily_csv(const SkpContext& ctx, const http::Request& req) {
  auto in = route::open_query(ctx.storage, req);
  if (!in) return std::move(in).error();
  // Indexing turns a missing parameter into an empty text, which then goes to the fetch. The
  // period is kept for the file name as well.
  const std::string periode = in->input["periode"];
  auto data = fetch_daily_activities(ctx.cdp, in->account.cdp_port, in->input["skpId"], periode);
  if (!data) return route::kinerja_error(data.error());
  return http::attachment(daily_activity_csv(*data), kCsvType,
                          csv_name("progress_harian", periode));
}

http::Reply handle_export_skp_csv(const SkpContext& ctx, const http::Request& req) {
  auto in = route::open_query(ctx.storage, req);
  if (!in) return std::move(in).error();
  const std::string periode = in->input["periode"];
  // Uses the evidence reply, whose "kinerja" list skp_recap_csv walks, where the daily export
  // reads "activities".
  auto data = fetch_skp_eviden(ctx.cdp, in->account.cdp_port, in->input["skpId"], periode);
  if (!data) return route::kinerja_error(data.error());
  return http::attachment(skp_recap_csv(*data), kCsvType, csv_name("skp_rekap", periode));
}

}  // namespace sembrani::skp
