// The SKP list and the summary through the local routes, against the fake's model of one
// employee (tests/fakes/fixtures/pegawai.json), on the direct road.
#include <gtest/gtest.h>

#include "db/accounts.h"
#include "support/ekinerja_app.h"

namespace sembrani {
namespace {

using fakes::Answer;
using testing::EkinerjaApp;

const std::string kExpired =
    "Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.";

json stats(int rhk, int ind, int renaksi, int eviden, int realisasi, int daily, int days) {
  return {{"rhkCount", rhk},       {"indikatorCount", ind},       {"renaksiCount", renaksi},
          {"evidenCount", eviden}, {"realisasiCount", realisasi}, {"dailyCount", daily},
          {"dailyDays", days}};
}

// One period of the summary; the assessment fields null unless given.
json period(const char* key, const char* id, const char* nama, const char* jenis, json awal,
            json akhir, json deadline, bool harian, json st, json entry = json::object()) {
  json p = {{"periode", key},       {"periode_id", id},
            {"nama", nama},         {"jenis_periode", jenis},
            {"periode_awal", awal}, {"periode_akhir", akhir},
            {"deadline", deadline}, {"is_kinerja_harian", harian},
            {"stats", st}};
  for (const char* f :
       {"hasil_akhir", "hasil_kerja", "perilaku_kerja", "waktu_dinilai", "id_penilaian",
        "pegawai_atasan_nama", "pegawai_atasan_jabatan", "pegawai_atasan_unit_kerja"})
    p[f] = entry.contains(f) ? entry[f] : json(nullptr);
  return p;
}

// Worked out by hand from the fixture:
// - 2026-1: plans ra-1, ra-2 (rhk-1) and ra-3 (rhk-2 itself) = 3; evidence: ev-1 and ra-1 share
//   a link but not a place kind (2 items), ev-2 is ev-1's link in other letters and spacing
//   (merged), ra-2 has neither name nor link, ra-3 (first indicator ind-3) and ev-3 = 4;
//   a blank realisation does not count; the later of two assessment entries wins.
// - 2026-3-h: daily only through its detail's info; da-1 and da-2 share a day.
// - 2026-final: no plan or daily read; its evidence and realisation still count.
json expected_summary() {
  json entry = {{"hasil_akhir", "Baik"},
                {"hasil_kerja", "Sesuai Ekspektasi"},
                {"perilaku_kerja", "Sesuai Ekspektasi"},
                {"waktu_dinilai", "2026-04-15 09:00:00"},
                {"id_penilaian", "pn-1"},
                {"pegawai_atasan_nama", "Drs. Bambang Sutrisno"},
                {"pegawai_atasan_jabatan", "Kepala Sekolah"},
                {"pegawai_atasan_unit_kerja", "SD Negeri 1 Sukamaju"}};
  json info = {{"tahun", 2026},
               {"status", "Disetujui"},
               {"pendekatan", "kuantitatif"},
               {"pegawai_jabatan", "Guru Ahli Pertama"},
               {"pegawai_unit_kerja", "SD Negeri 1 Sukamaju"},
               {"is_pmm", "1"},
               {"status_rgtk", "terhubung"}};
  json first_entry = {{"periode", "2026-1"}, {"hasil_akhir", "Kurang"}, {"id_penilaian", "pn-0"}};
  json second_entry = entry;
  second_entry["periode"] = "2026-1";
  return {
      {"periods", json::array({
                      period("2026-1", "1", "Triwulan I", "triwulan", "2026-01-01", "2026-03-31",
                             "2026-04-12", false, stats(2, 3, 3, 4, 1, 0, 0), entry),
                      period("2026-2", "2", "Triwulan II", "triwulan", "2026-04-01", "2026-06-30",
                             "2026-07-10", false, stats(2, 3, 0, 0, 0, 0, 0)),
                      period("2026-3-h", "3-h", "Triwulan III", "triwulan", "2026-07-01",
                             "2026-09-30", "2026-10-10", true, stats(2, 3, 1, 1, 0, 3, 2)),
                      period("2026-4", "4", "Triwulan IV", "triwulan", "2026-10-01", "2026-12-31",
                             nullptr, false, stats(2, 3, 0, 0, 0, 0, 0)),
                      period("2026-final", "final", "Penilaian Akhir", "final", "2026-01-01",
                             "2026-12-31", "2027-01-31", false, stats(2, 3, 0, 1, 1, 0, 0)),
                  })},
      {"penilaian",
       {{"info", info}, {"penilaian_bawahan", json::array({first_entry, second_entry})}}},
      {"skpMeta",
       {{"id", "skp-2026"},
        {"tahun", 2026},
        {"status", "Disetujui"},
        {"pendekatan", "kuantitatif"},
        {"status_rgtk", "terhubung"},
        {"jabatan", "Guru Ahli Pertama"},
        {"unit_kerja", "SD Negeri 1 Sukamaju"},
        {"is_pmm", true},
        {"rhkCount", 2}}},
  };
}

TEST(Summary, OfTheFixtureEqualsTheHandComputedSummaryAfterTheExactReads) {
  EkinerjaApp e;
  auto res = e.call("GET", "/api/summary?skpId=skp-2026");
  ASSERT_EQ(res.status, 200) << res.text;

  json expected = expected_summary();
  expected["ok"] = true;
  expected["profil"] = e.model.store()["profilSingkat"];
  EXPECT_EQ(res.body, expected) << res.body.dump(1);

  const std::vector<std::string> reads = {
      "GET /api/pegawai/profil_singkat",
      "GET /api/skp/skp-2026/navigasi_periode",
      "GET /api/skp/skp-2026/penilaian?master=1",
      "GET /api/skp/skp-2026?master=1",
      "GET /api/skp/skp-2026/penilaian/2026-1/rencana_aksi",
      "GET /api/skp/skp-2026/penilaian/2026-1/eviden?master=1",
      "GET /api/skp/skp-2026/penilaian/2026-2/rencana_aksi",
      "GET /api/skp/skp-2026/penilaian/2026-2/eviden?master=1",
      "GET /api/skp/skp-2026/penilaian/2026-3-h/rencana_aksi",
      "GET /api/skp/skp-2026/penilaian/2026-3-h/eviden?master=1",
      "GET /api/daily_activity?periode_id=3-h&skp_id=skp-2026",
      "GET /api/skp/skp-2026/penilaian/2026-4/rencana_aksi",
      "GET /api/skp/skp-2026/penilaian/2026-4/eviden?master=1",
      "GET /api/skp/skp-2026/penilaian/2026-final/eviden?master=1",
  };
  EXPECT_EQ(e.sent(), reads);
}

TEST(Summary, ASnapshotKeepsTheSummarysPeriodsAndAFailedSummaryStoresNothing) {
  EkinerjaApp e;
  auto made = e.call("POST", "/api/backup/snapshot", json{{"skpId", "skp-2026"}});
  ASSERT_EQ(made.status, 200) << made.text;
  auto list = e.call("GET", "/api/backups");
  ASSERT_EQ(list.body["backups"].size(), 1u) << list.text;
  auto file =
      e.call("GET", "/api/backups/download?id=" + list.body["backups"][0]["id"].get<std::string>());
  ASSERT_EQ(file.status, 200);
  json stored = parse_json(file.text).value_or(json());
  EXPECT_EQ(stored["skpId"], "skp-2026");
  EXPECT_EQ(stored["summary"], expected_summary()["periods"]);

  e.model.fault("GET", "api/skp/skp-2026/navigasi_periode",
                {Answer::json(401, {{"message", "Unauthenticated."}})});
  auto failed = e.call("POST", "/api/backup/snapshot", json{{"skpId", "skp-2026"}});
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.body["error"],
            "Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.");
  EXPECT_EQ(e.call("GET", "/api/backups").body["backups"].size(), 1u);
}

TEST(Summary, AFailedPeriodsReadFailsTheSummaryOtherReadsOnlyEmptyTheirPart) {
  EkinerjaApp e;
  e.model.fault("GET", "api/skp/skp-2026/navigasi_periode",
                {Answer::json(401, {{"message", "Unauthenticated."}})});
  auto res = e.call("GET", "/api/summary?skpId=skp-2026");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body, (json{{"ok", false}, {"error", kExpired}}));

  // A read is tried three times on a 503: every attempt at one period's detail fails, and the
  // profile answers a page that is no JSON envelope.
  e.fake.clear_requests();
  e.model.fault("GET", "api/skp/skp-2026/penilaian/2026-1/eviden",
                {Answer::json(503, {{"message", "down"}}), Answer::text(503, "<html>down</html>"),
                 Answer::json(503, {{"message", "down"}})});
  e.model.fault("GET", "api/pegawai/profil_singkat", {Answer::json(500, {{"message", "rusak"}})});
  res = e.call("GET", "/api/summary?skpId=skp-2026");
  ASSERT_EQ(res.status, 200) << res.text;
  json expected = expected_summary();
  json& first = expected["periods"][0];
  first["stats"] = stats(0, 0, 3, 0, 0, 0, 0);  // the action plans were still read
  first["deadline"] = "2026-04-10";             // the period's own deadline
  expected["ok"] = true;
  expected["profil"] = nullptr;
  EXPECT_EQ(res.body, expected) << res.body.dump(1);
}

TEST(Summary, WithoutAnSkpIdAsksForOneAndSendsNothing) {
  EkinerjaApp e;
  for (const char* path : {"/api/summary", "/api/summary?skpId="}) {
    auto res = e.call("GET", path);
    EXPECT_EQ(res.status, 400) << path;
    EXPECT_EQ(res.body, (json{{"ok", false}, {"error", "Pilih SKP dulu."}})) << path;
  }
  EXPECT_TRUE(e.sent().empty());
}

TEST(Summary, AnSkpIdAndAPeriodKeyOfAwkwardCharactersTravelEncodedAsOneSegment) {
  EkinerjaApp e;
  // "SKP/é ?&" with one period "2025/1 ?&é", a key without a hyphen (sent whole as periode_id).
  auto res = e.call("GET", "/api/summary?skpId=SKP%2F%C3%A9%20%3F%26");
  ASSERT_EQ(res.status, 200) << res.text;
  const json& p = res.body["periods"][0];
  EXPECT_EQ(p["periode_id"], "2025/1 ?&é");
  EXPECT_EQ(p["stats"], stats(1, 1, 1, 1, 0, 1, 1));
  EXPECT_EQ(res.body["skpMeta"]["id"], "SKP/é ?&");
  auto sent = e.sent();
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[4],
            "GET /api/skp/SKP%2F%C3%A9%20%3F%26/penilaian/2025%2F1%20%3F%26%C3%A9/"
            "rencana_aksi");
  EXPECT_EQ(sent[6],
            "GET /api/daily_activity?periode_id=2025%2F1%20%3F%26%C3%A9&"
            "skp_id=SKP%2F%C3%A9%20%3F%26");
}

TEST(SkpList, RecordsTheSignedInNipAndNameOnlyWhenTheNipIsAText) {
  struct Case {
    const char* name;
    json profil;  // null: the reply has no profil
    std::optional<std::string> nip, nama;
  };
  const std::vector<Case> cases = {
      {"nip and name", {{"nip", "1990"}, {"nama", "Siti"}}, "1990", "Siti"},
      {"nip without a name keeps the stored name", {{"nip", "1991"}}, "1991", "Lama"},
      {"a name of another type keeps the stored name",
       {{"nip", "1992"}, {"nama", 5}},
       "1992",
       "Lama"},
      {"a numeric nip", {{"nip", 1990}, {"nama", "Siti"}}, std::nullopt, "Lama"},
      {"a profil that is a list", json::array({"1990"}), std::nullopt, "Lama"},
      {"no profil", nullptr, std::nullopt, "Lama"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EkinerjaApp e;
    auto& storage = e.app.state().storage;
    ASSERT_TRUE(storage.with(
        [&](SQLite::Database& db) { db.exec("UPDATE accounts SET nama = 'Lama', nip = NULL"); }));
    json data = {{"skp", json::array({{{"id", "b"}, {"x", 1}}, {{"id", "a"}}})}};
    if (!c.profil.is_null()) data["profil"] = c.profil;
    e.model.fault("GET", "api/skp_awal", {Answer::envelope(data)});

    auto res = e.call("GET", "/api/skp-list");
    ASSERT_EQ(res.status, 200) << res.text;
    EXPECT_EQ(res.body, (json{{"ok", true}, {"data", data}}));
    auto account = db::get_account(storage, e.account_id()).value();
    EXPECT_EQ(account.nip, c.nip);
    EXPECT_EQ(account.nama, c.nama);
    EXPECT_EQ(account.last_connected_at.has_value(), c.nip.has_value());
  }
}

TEST(SkpList, PassesTheModelsListThroughAndAFailedReadAnswers502) {
  EkinerjaApp e;
  auto res = e.call("GET", "/api/skp-list");
  ASSERT_EQ(res.status, 200) << res.text;
  ASSERT_EQ(res.body["data"]["skp"].size(), 2u);
  EXPECT_EQ(res.body["data"]["skp"][0], (json{{"id", "skp-2026"},
                                              {"tahun", 2026},
                                              {"pegawai_jabatan", "Guru Ahli Pertama"},
                                              {"status", "Disetujui"}}));

  e.model.fault("GET", "api/skp_awal", {Answer::json(422, {{"message", "Pegawai tidak aktif"}})});
  res = e.call("GET", "/api/skp-list");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body["error"], "Pegawai tidak aktif");
}

}  // namespace
}  // namespace sembrani
