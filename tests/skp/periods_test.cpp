// Period options with the teacher platform's health, adding a period and clearing duplicated
// ones: the reply built from the three reads, and the routes over HTTP against the model.
#include <gtest/gtest.h>

#include "skp/periods.h"
#include "support/ekinerja_app.h"

namespace sembrani {
namespace {

using testing::EkinerjaApp;

const char* kSkp = "skp-2026";

json health(bool tipe, bool angka, json tipe_periodik, bool duplicate, bool ready) {
  return {{"checkTipePeriodik", tipe},
          {"checkAngkaPeriodik", angka},
          {"tipePeriodik", std::move(tipe_periodik)},
          {"hasDuplicate", duplicate},
          {"readyForSync", ready}};
}

TEST(PeriodeOpsi, ExistsDuplicateAndHealthFromTheThreeReads) {
  const json periods = json::parse(R"([
    {"periode": "2026-1", "nama": "Triwulan I"},
    {"periode": "2026-3-h", "nama": "  triwulan iii  "},
    {"periode": 7, "id": "2026-7", "nama": 5},
    {"id": "2026-8"},
    "bukan periode"])");
  const json opsi = json::parse(R"([
    {"id": "1", "nama": "x"},
    {"id": "30", "nama": "TRIWULAN III"},
    {"id": "3-h", "nama": "y"},
    {"id": "7", "nama": "z"},
    {"id": "8", "nama": "w"},
    {"id": "9", "nama": "Bulan Sembilan", "periode_awal": "2026-09-01"},
    {"nama": "tanpa id"},
    42])");
  struct Case {
    const char* what;
    std::optional<json> pmm;
    json expected_health;
    std::vector<bool> duplicate;  // of the seven object options
  };
  const json ok_checks = json::parse(R"({"list_periode": [], "check_tipe_periodik": true,
      "check_angka_periodik": true, "tipe_periodik": {"kode": "TW"}})");
  json with_dup = ok_checks;
  with_dup["list_periode"] = json::parse(
      R"([{"id": "9", "angka_periodik_duplicate": true}, {"id": "1", "angka_periodik_duplicate": "true"},
          {"angka_periodik_duplicate": true}])");
  json texts = ok_checks;
  texts["check_tipe_periodik"] = "true";
  texts["check_angka_periodik"] = "1";
  const std::vector<Case> cases = {
      {"platform unreachable",
       std::nullopt,
       nullptr,
       {false, false, false, false, false, false, false}},
      {"platform in order",
       ok_checks,
       health(true, true, {{"kode", "TW"}}, false, true),
       {false, false, false, false, false, false, false}},
      {"a duplicate is not ready, whatever the checks",
       with_dup,
       health(true, true, {{"kode", "TW"}}, true, false),
       {false, false, false, false, false, true, false}},
      {"checks as texts count as false",
       texts,
       health(false, false, {{"kode", "TW"}}, false, false),
       {false, false, false, false, false, false, false}},
      {"platform data not an object",
       json::array(),
       health(false, false, nullptr, false, false),
       {false, false, false, false, false, false, false}},
  };
  // Existing: by id after the first hyphen ("1", "3-h"), by the name upper-cased and trimmed
  // ("30"); a `periode` of another type hides its `id` ("7"); an `id` stands in for a missing
  // `periode` ("8").
  const std::vector<bool> exists = {true, true, true, false, true, false, false};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json reply = skp::build_periode_opsi(opsi, periods, c.pmm);
    EXPECT_EQ(reply["existingCount"], 5);
    EXPECT_EQ(reply["health"], c.expected_health);
    ASSERT_EQ(reply["opsi"].size(), 8u);
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(reply["opsi"][i]["exists"], exists[i]) << i;
      EXPECT_EQ(reply["opsi"][i]["duplicate"], c.duplicate[i]) << i;
    }
    EXPECT_EQ(reply["opsi"][5]["periode_awal"], "2026-09-01");
    EXPECT_EQ(reply["opsi"][7], 42);
  }
  EXPECT_EQ(skp::build_periode_opsi(std::nullopt, std::nullopt, std::nullopt),
            (json{{"opsi", json::array()}, {"existingCount", 0}, {"health", nullptr}}));
}

TEST(PeriodeOpsi, OverHttpAgainstTheModel) {
  EkinerjaApp e;
  auto res = e.call("GET", std::string("/api/periode/opsi?skpId=") + kSkp);
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["existingCount"], 5);
  EXPECT_EQ(res.body["health"], health(true, true, "triwulan", true, false));
  std::vector<std::tuple<json, bool, bool>> got;
  for (const auto& o : res.body["opsi"])
    if (o.is_object())
      got.emplace_back(o["id"], o["exists"].get<bool>(), o["duplicate"].get<bool>());
    else
      got.emplace_back(o, false, false);
  const std::vector<std::tuple<json, bool, bool>> expected = {
      {"1", true, false}, {"2b", true, false},  {"3-h", true, false},
      {"9", false, true}, {"10", false, false}, {"opsi rusak", false, false}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(e.sent(), (std::vector<std::string>{"GET /api/skp/skp-2026/opsi_periode",
                                                "GET /api/skp/skp-2026/navigasi_periode",
                                                "GET /api/sinkro_pmm/penilaian/periode/skp-2026"}));

  // The platform unreachable: health null, nothing duplicate; still 200.
  e.model.fault("GET", "api/sinkro_pmm/penilaian/periode/skp-2026",
                {fakes::Answer::json(500, {{"message", "Ruang GTK tidak dapat dihubungi"}})});
  res = e.call("GET", std::string("/api/periode/opsi?skpId=") + kSkp);
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_TRUE(res.body["health"].is_null());
  for (const auto& o : res.body["opsi"])
    if (o.is_object()) {
      EXPECT_FALSE(o["duplicate"].get<bool>()) << o;
    }

  res = e.call("GET", "/api/periode/opsi?skpId=");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body["error"], "Pilih SKP dulu.");
}

TEST(PeriodeTambah, SendsTheNullIdAndThePeriodIdAndTheSummaryShowsThePeriod) {
  EkinerjaApp e;
  auto res = e.call("POST", "/api/periode/tambah",
                    json{{"skpId", "  skp-2026 "}, {"periodeId", " 2026-10 "}});
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["data"]["periode"], "2026-10");
  auto sent = e.last_sent();
  EXPECT_EQ(sent->method + " " + sent->target, "POST /api/skp/skp-2026/penilaian");
  EXPECT_EQ(sent->body, R"({"id":null,"periode":"10"})");

  auto summary = e.call("GET", std::string("/api/summary?skpId=") + kSkp);
  ASSERT_EQ(summary.status, 200) << summary.text;
  EXPECT_EQ(summary.body["periods"].back()["nama"], "Bulan Oktober");
  auto opsi = e.call("GET", std::string("/api/periode/opsi?skpId=") + kSkp);
  EXPECT_EQ(opsi.body["existingCount"], 6);
  EXPECT_TRUE(opsi.body["opsi"][4]["exists"].get<bool>());

  // Without a hyphen the id goes whole; a refusal of the service comes back as 502.
  res = e.call("POST", "/api/periode/tambah", json{{"skpId", kSkp}, {"periodeId", "77"}});
  EXPECT_EQ(e.last_sent()->body, R"({"id":null,"periode":"77"})");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body["error"], "Periode tidak tersedia untuk SKP ini.");
}

TEST(PeriodeTambah, IncompleteBodiesAreRefusedBeforeAnythingIsSent) {
  EkinerjaApp e;
  struct Case {
    const char* route;
    json body;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"/api/periode/tambah",
       {{"skpId", 2026}, {"periodeId", "1"}},
       "SKP dan periode wajib dipilih."},
      {"/api/periode/tambah",
       {{"skpId", kSkp}, {"periodeId", "   "}},
       "SKP dan periode wajib dipilih."},
      {"/api/periode/tambah", json::array({kSkp, "1"}), "SKP dan periode wajib dipilih."},
      {"/api/periode/clear-duplikat", {{"skpId", " "}}, "Pilih SKP dulu."},
      {"/api/pmm/sinkro", {{"skpId", 7}}, "Pilih SKP dulu."},
  };
  for (const auto& c : cases) {
    auto res = e.call("POST", c.route, c.body);
    EXPECT_EQ(res.status, 400) << c.route << " " << c.body;
    EXPECT_EQ(res.body["error"], c.error) << c.route;
  }
  EXPECT_TRUE(e.sent().empty());
}

TEST(PeriodeClearDuplikat, SendsAnEmptyObjectAndTheDuplicateGoes) {
  EkinerjaApp e;
  // Adding a period the SKP already has is how a duplicate comes about.
  ASSERT_EQ(
      e.call("POST", "/api/periode/tambah", json{{"skpId", kSkp}, {"periodeId", "2026-1"}}).status,
      200);
  auto opsi = e.call("GET", std::string("/api/periode/opsi?skpId=") + kSkp);
  EXPECT_EQ(opsi.body["existingCount"], 6);

  auto res = e.call("POST", "/api/periode/clear-duplikat", json{{"skpId", " skp-2026"}});
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body, (json{{"ok", true}, {"data", {{"deleted", 1}}}}));
  auto sent = e.last_sent();
  EXPECT_EQ(sent->target, "/api/skp/skp-2026/clear_penilaian_duplikat");
  EXPECT_EQ(sent->body, "{}");
  opsi = e.call("GET", std::string("/api/periode/opsi?skpId=") + kSkp);
  EXPECT_EQ(opsi.body["existingCount"], 5);
  EXPECT_EQ(opsi.body["health"]["readyForSync"], true);
}

}  // namespace
}  // namespace sembrani

namespace sembrani {
namespace {

TEST(PeriodAndDocumentRoutes, WithoutAnAccountAnswer500AndSendNothing) {
  struct Case {
    const char* method;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"GET", "/api/periode/opsi?skpId=skp-2026"},
      {"POST", "/api/periode/tambah"},
      {"POST", "/api/periode/clear-duplikat"},
      {"GET", "/api/pmm/periode?skpId=skp-2026"},
      {"POST", "/api/pmm/sinkro"},
      {"GET", "/api/eviden/saran?skpId=skp-2026&periode=2026-1"},
      {"POST", "/api/eviden/pull"},
      {"POST", "/api/eviden/bulk-apply"},
      {"POST", "/api/print/skp-html"},
      {"POST", "/api/print/evaluasi-html"},
      {"POST", "/api/print/penilaian-pdf"},
      {"GET", "/api/export/daily-csv?skpId=skp-2026&periode=2026-1"},
      {"GET", "/api/export/skp-csv?skpId=skp-2026&periode=2026-1"},
  };
  testing::EkinerjaApp e;
  ASSERT_TRUE(
      e.app.state().storage.with([](SQLite::Database& db) { db.exec("DELETE FROM accounts"); }));
  const json body = {
      {"skpId", "skp-2026"},
      {"periodeId", "2026-1"},
      {"periode", "2026-1"},
      {"items", {{{"bukti_eviden", "https://x.example"}, {"indikatorId", "ind-1"}}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::optional<json> sent_body;
    if (std::string_view(c.method) != "GET") sent_body = body;
    auto res = e.call(c.method, c.path, sent_body);
    EXPECT_EQ(res.status, 500);
    EXPECT_EQ(res.body, (json{{"ok", false}, {"error", "Tidak ada akun tersimpan."}}));
  }
  EXPECT_TRUE(e.sent().empty());
}

}  // namespace
}  // namespace sembrani
