// Reading and editing daily activities through GET and PUT /api/daily: the body the fake
// e-Kinerja received for each edited record, compared whole. Direct road.
#include <gtest/gtest.h>

#include "daily/records.h"
#include "support/ekinerja_app.h"

namespace sembrani {
namespace {

using testing::EkinerjaApp;

const std::string kLinkScheme = "Link bukti dukung wajib diawali https:// atau http://";

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

json base_item(json changes = json::object()) {
  json item = {{"skp_id", "skp-2026"}, {"periode_id", "3-h"}};
  for (auto& [k, v] : changes.items()) item[k] = v;
  return item;
}

json body_with(json changes) {
  json b = {{"id", "da-1"},   {"skp_id", "skp-2026"},       {"periode_id", "3-h"},
            {"kegiatan", ""}, {"bukti_eviden", nullptr},    {"sumber", "ekinerja"},
            {"date", ""},     {"date_formatted", ""},       {"start", ""},
            {"end", ""},      {"satuan_activity", nullptr}, {"is_selesai", "0"},
            {"is_cuti", "0"}, {"timezone", "Asia/Jakarta"}};
  for (const char* k : {"renaksi_id", "renaksi_organisasi_id", "rhk_id", "rhk_organisasi_id",
                        "indikator_id", "indikator_organisasi_id", "jenis", "ref_kegiatan_id",
                        "eviden", "realisasi", "realisasi_activity"})
    b[k] = nullptr;
  for (auto& [k, v] : changes.items()) b[k] = v;
  return b;
}

TEST(DailyEdit, SendsTheBodyBuiltFromTheRecordThePageHolds) {
  struct Case {
    const char* name;
    json item_changes;
    json body_changes;
  };
  const std::string kegiatan300 = "  " + repeat("k", 300) + "\n";
  const std::vector<Case> cases = {
      {"the least record", json::object(), json::object()},
      {"a start with seconds, an end with blanks",
       {{"start", "07:30:00"}, {"end", " 09:15 "}},
       {{"start", "07:30"}, {"end", "09:15"}}},
      {"a numeric start", {{"start", 730}}, json::object()},
      {"a one-digit hour is four bytes, sent unchanged", {{"start", "7:30"}}, {{"start", "7:30"}}},
      {"a one-digit time and later a two-digit one",
       {{"start", "jam 7:30 s.d. 08:15"}},
       {{"start", "08:15"}}},
      {"no colon, and no time at all",
       {{"start", "pukul 07.30"}, {"end", "ab:cd"}},
       {{"start", "pukul 07.30"}, {"end", "ab:cd"}}},
      {"a time after multi-byte letters", {{"start", "pukul\u00a0é07:45"}}, {{"start", "07:45"}}},
      {"finished flags that count",
       {{"is_selesai", true}, {"is_cuti", " TRUE "}},
       {{"is_selesai", "1"}, {"is_cuti", "1"}}},
      {"finished flags 1 and \"1\"",
       {{"is_selesai", 1}, {"is_cuti", "1"}},
       {{"is_selesai", "1"}, {"is_cuti", "1"}}},
      {"flags that do not count", {{"is_selesai", "yes"}, {"is_cuti", 1.0}}, json::object()},
      {"a link with blanks around it",
       {{"bukti_eviden", "  https://drive.example/a "}},
       {{"bukti_eviden", "https://drive.example/a"}}},
      {"a blank link is no link", {{"bukti_eviden", "   "}}, json::object()},
      {"a link that is not a text is no link", {{"bukti_eviden", 4}}, json::object()},
      {"a 255-character link of multi-byte letters",
       {{"bukti_eviden", "http://x.example/" + repeat("é", 238)}},
       {{"bukti_eviden", "http://x.example/" + repeat("é", 238)}}},
      {"an empty unit is null, blanks are kept",
       {{"satuan_activity", "   "}},
       {{"satuan_activity", "   "}}},
      {"an empty unit", {{"satuan_activity", ""}}, json::object()},
      {"a unit of 30 multi-byte letters",
       {{"satuan_activity", repeat("ü", 30)}},
       {{"satuan_activity", repeat("ü", 25)}}},
      {"a 300-character sentence, trimmed first",
       {{"kegiatan", kegiatan300}},
       {{"kegiatan", repeat("k", 255)}}},
      {"a source of its own, even empty", {{"sumber", ""}}, {{"sumber", ""}}},
      {"date_formatted wins over date",
       {{"date_formatted", "2026-07-08"}, {"date", "2026-07-06"}},
       {{"date", "2026-07-08"}, {"date_formatted", "2026-07-08"}}},
      {"date only",
       {{"date", "2026-07-06"}},
       {{"date", "2026-07-06"}, {"date_formatted", "2026-07-06"}}},
      {"a date_formatted that is not a text hides date",
       {{"date_formatted", 1}, {"date", "2026-07-06"}},
       json::object()},
      {"a period id without a hyphen", {{"periode_id", "2026"}}, {{"periode_id", "2026"}}},
      {"a period id is not cut again", {{"periode_id", "TW-3"}}, {{"periode_id", "TW-3"}}},
      {"members copied as they are, others not sent",
       {{"renaksi_id", "ra-31"},
        {"realisasi_activity", 2},
        {"eviden", {{"x", 1}}},
        {"ref_kegiatan_id", nullptr},
        {"foo", "bar"},
        {"id", "other"}},
       {{"renaksi_id", "ra-31"}, {"realisasi_activity", 2}, {"eviden", {{"x", 1}}}}},
      {"a time zone of its own, or the default", {{"timezone", 7}}, json::object()},
      {"another time zone", {{"timezone", "Asia/Makassar"}}, {{"timezone", "Asia/Makassar"}}},
  };
  EkinerjaApp e;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res =
        e.call("PUT", "/api/daily", json{{"id", "da-1"}, {"item", base_item(c.item_changes)}});
    EXPECT_EQ(res.status, 200) << res.text;
    auto sent = e.last_sent();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "PUT");
    EXPECT_EQ(sent->target, "/api/daily_activity/da-1");
    EXPECT_EQ(parse_json(sent->body).value_or(json()), body_with(c.body_changes)) << sent->body;
  }
}

TEST(DailyEdit, ChecksTheRecordInOrderAndSendsNothingWhenOneFails) {
  struct Case {
    const char* name;
    json item;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no skp_id before a bad period",
       {{"skp_id", ""}, {"periode_id", "2026-"}},
       "skp_id wajib disertakan."},
      {"an skp_id that is not a text",
       {{"skp_id", 5}, {"periode_id", "2026-1"}},
       "skp_id wajib disertakan."},
      {"an item that is not an object", json::array(), "skp_id wajib disertakan."},
      {"an empty period id", base_item({{"periode_id", ""}}), "periode_id wajib disertakan."},
      {"no period", base_item({{"periode_id", nullptr}}), "periode_id wajib disertakan."},
      {"ftp", base_item({{"bukti_eviden", "ftp://drive.example/a"}}), kLinkScheme.c_str()},
      {"a scheme in capitals", base_item({{"bukti_eviden", "Https://drive.example/a"}}),
       kLinkScheme.c_str()},
      {"a link longer than the field",
       base_item({{"bukti_eviden", "https://x.example/" + repeat("é", 238)}}),
       "Link bukti dukung terlalu panjang (256 karakter); paling banyak 255 karakter."},
  };
  EkinerjaApp e;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = e.call("PUT", "/api/daily", json{{"id", "da-1"}, {"item", c.item}});
    EXPECT_EQ(res.status, 502);  // as any failure of the call, its own checks included
    EXPECT_EQ(res.body, (json{{"ok", false}, {"error", c.message}}));
  }
  EXPECT_TRUE(e.sent().empty());
}

TEST(DailyRead, ReadsThePeriodsActivitiesAndShowsAnEdit) {
  EkinerjaApp e;
  auto res = e.call("GET", "/api/daily?skpId=skp-2026&periode=2026-3-h");
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(e.last_sent()->target, "/api/daily_activity?periode_id=3-h&skp_id=skp-2026");
  ASSERT_EQ(res.body["data"]["activities"].size(), 3u);
  EXPECT_EQ(res.body["data"]["activities"][2]["id"], "da-3");

  json item = res.body["data"]["activities"][2];
  // Sent back as read: its period id "3-h" stays the activity's period.
  item["kegiatan"] = "  Menyusun modul ajar IPA bab 3 (revisi) ";
  ASSERT_EQ(e.call("PUT", "/api/daily", json{{"id", "da-3"}, {"item", item}}).status, 200);
  res = e.call("GET", "/api/daily?skpId=skp-2026&periode=2026-3-h");
  EXPECT_EQ(res.body["data"]["activities"][2]["kegiatan"],
            "Menyusun modul ajar IPA bab 3 (revisi)");

  // Without a query the service is asked with empty ids, and its refusal comes back.
  res = e.call("GET", "/api/daily");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body["error"], "SKP tidak valid.");
  EXPECT_EQ(e.last_sent()->target, "/api/daily_activity?periode_id=&skp_id=");
}

TEST(ExtractClockTime, TakesTheFirstTwoDigitTime) {
  struct Case {
    json in;
    std::string out;
  };
  for (const auto& c : std::vector<Case>{{"07:30", "07:30"},
                                         {"07:30:59", "07:30"},
                                         {"7:5", "7:5"},
                                         {"1:23 lalu 12:34", "12:34"},
                                         {"12345", "12345"},
                                         {"x1:234", "x1:234"},
                                         {nullptr, ""},
                                         {true, ""}})
    EXPECT_EQ(daily::extract_clock_time(&c.in), c.out) << c.in;
  EXPECT_EQ(daily::extract_clock_time(nullptr), "");
}

}  // namespace
}  // namespace sembrani
