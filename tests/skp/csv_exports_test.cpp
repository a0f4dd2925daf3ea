// Both CSV recaps byte for byte (byte-order mark, CR LF, quotes, the formula guard), their
// download names and their failures.
#include <gtest/gtest.h>

#include "skp/csv_exports.h"
#include "support/ekinerja_app.h"
#include "support/virtual_time.h"

namespace sembrani {
namespace {

using fakes::Answer;
using testing::EkinerjaApp;

TEST(CsvCell, QuotesAndTheFormulaGuard) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+62 812", "\"'+62 812\""},
      {"-5", "\"'-5\""},
      {"@akun", "\"'@akun\""},
      {"\tTab", "\"'\tTab\""},
      {"\r=1", "\"'\r=1\""},
      {" =spasi", "\" =spasi\""},
      {"a\"b\"", "\"a\"\"b\"\"\""},
      {"a,b\r\nc", "\"a,b\r\nc\""},
      {"", "\"\""},
      {"\"=kutip", "\"\"\"=kutip\""},
      {"é=", "\"é=\""},
  };
  for (const auto& c : cases) EXPECT_EQ(skp::csv_cell(c.in), c.out) << c.in;
}

json store_with_odd_texts() {
  json store = fakes::EkinerjaModel::fixture("pegawai.json");
  json& skp = store["skp"][0];
  skp["kinerja"].push_back(json::parse(R"~({"rhk_id": "rhk-3", "rhk": "=HYPERLINK(\"http://x\")",
      "jenis": " =tambahan", "indikators": [
        {"id": "ind-4", "indikator": "+Jumlah, \"kegiatan\"\nbaru", "target": 7},
        {"id": "ind-5", "indikator": "@akun", "target": "-2 Dokumen"}]})~"));
  skp["kinerja"].push_back(json::parse(R"({"rhk_id": "rhk-4", "rhk": "Tanpa indikator",
      "indikators": []})"));
  skp["periodData"]["2026-1"]["realisasi"]["ind-4"] = {{"realisasi", 5}};
  skp["periodData"]["2026-1"]["realisasi"]["ind-5"] = {{"realisasi", "\tTab"}};
  store["daily"].push_back(json::parse(R"({"id": "da-4", "skp_id": "skp-2026",
      "periode_id": "3-h", "date": "2026-07-08", "start": "=07:30", "end": 7,
      "kegiatan": "@rapat \"dinas\", lanjut", "realisasi_activity": null, "realisasi": "2",
      "satuan_activity": "-", "is_selesai": true, "is_cuti": "0", "bukti_eviden": "+https://x"})"));
  return store;
}

class CsvExports : public ::testing::Test {
 protected:
  testing::VirtualTime time;
  EkinerjaApp e{store_with_odd_texts(), time.clock(), time.sleeper()};
};

TEST_F(CsvExports, TheSkpRecapByteForByte) {
  auto res = e.app.get("/api/export/skp-csv?skpId=skp-2026&periode=2026-1");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.header("content-type"), "text/csv; charset=utf-8");
  EXPECT_EQ(res.header("content-disposition"), "attachment; filename=\"skp_rekap_1.csv\"");
  const std::string e1 =
      "Modul ajar: https://drive.example/modul | Modul: https://drive.example/modul";
  const std::string e2 =
      "Rekap:  https://Drive.example/Rekap  | Rekap nilai: https://drive.example/rekap";
  const std::string expected =
      "\xEF\xBB\xBF"
      "\"No\",\"Jenis\",\"RHK\",\"Indikator\",\"Target\",\"Bukti Dukung\",\"Realisasi\"\r\n"
      "\"1\",\"utama\",\"Terlaksananya pembelajaran yang berpusat pada murid\","
      "\"Jumlah modul ajar\",\"12 Dokumen\",\"" +
      e1 +
      "\",\"3 Dokumen\"\r\n"
      "\"2\",\"utama\",\"Terlaksananya pembelajaran yang berpusat pada murid\","
      "\"Persentase kehadiran mengajar\",\"100 Persen\",\"" +
      e1 +
      "\",\"   \"\r\n"
      "\"3\",\"utama\",\"Terlaksananya penilaian hasil belajar\",\"Jumlah laporan penilaian\","
      "\"4 Laporan\",\"" +
      e2 +
      "\",\"\"\r\n"
      "\"4\",\" =tambahan\",\"'=HYPERLINK(\"\"http://x\"\")\",\"'+Jumlah, \"\"kegiatan\"\"\nbaru\","
      "\"\",\"\",\"\"\r\n"
      "\"5\",\" =tambahan\",\"'=HYPERLINK(\"\"http://x\"\")\",\"'@akun\",\"'-2 Dokumen\",\"\","
      "\"'\tTab\"";
  EXPECT_EQ(res.body, expected);
}

TEST_F(CsvExports, TheDailyListByteForByte) {
  auto res = e.app.get("/api/export/daily-csv?skpId=skp-2026&periode=2026-3-h");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.header("content-type"), "text/csv; charset=utf-8");
  EXPECT_EQ(res.header("content-disposition"), "attachment; filename=\"progress_harian_3-h.csv\"");
  const std::string expected =
      "\xEF\xBB\xBF"
      "\"No\",\"Tanggal\",\"Mulai\",\"Selesai\",\"Kegiatan\",\"Realisasi\",\"Satuan\",\"Selesai\","
      "\"Cuti\",\"Link Bukti\"\r\n"
      "\"1\",\"2026-07-06\",\"07:30\",\"09:00\",\"Menyusun modul ajar IPA bab 1\",\"1\","
      "\"Dokumen\",\"Ya\",\"Tidak\",\"\"\r\n"
      "\"2\",\"2026-07-06\",\"09:00\",\"10:00\",\"Menyusun modul ajar IPA bab 2\",\"1\","
      "\"Dokumen\",\"Ya\",\"Tidak\",\"\"\r\n"
      "\"3\",\"2026-07-07\",\"07:30\",\"11:00\",\"Menyusun modul ajar IPA bab 3\",\"2\","
      "\"Dokumen\",\"Tidak\",\"Tidak\",\"https://drive.example/bab3\"\r\n"
      "\"4\",\"2026-07-08\",\"'=07:30\",\"\",\"'@rapat \"\"dinas\"\", lanjut\",\"\",\"'-\","
      "\"Ya\",\"Tidak\",\"'+https://x\"";
  EXPECT_EQ(res.body, expected);
}

TEST_F(CsvExports, OddDataNamesAndFailures) {
  const std::string header_only =
      "\xEF\xBB\xBF\"No\",\"Tanggal\",\"Mulai\",\"Selesai\",\"Kegiatan\",\"Realisasi\","
      "\"Satuan\",\"Selesai\",\"Cuti\",\"Link Bukti\"";
  e.model.fault("GET", "api/daily_activity",
                {Answer::envelope({{"activities", {{"id", "da-1"}}}})});
  auto res = e.app.get("/api/export/daily-csv?skpId=skp-2026");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.body, header_only);
  EXPECT_EQ(res.header("content-disposition"), "attachment; filename=\"progress_harian_.csv\"");

  // The name goes through the download-name filter like the PDF's.
  e.model.fault("GET", "api/skp/skp-2026/penilaian/2026-a\"b\r\nc/eviden",
                {Answer::envelope({{"kinerja", {{{"rhk", "x"}}}}})});
  res = e.app.get("/api/export/skp-csv?skpId=skp-2026&periode=2026-a%22b%0D%0Ac");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.header("content-disposition"), "attachment; filename=\"skp_rekap_a_b__c.csv\"");
  EXPECT_EQ(res.body,
            "\xEF\xBB\xBF\"No\",\"Jenis\",\"RHK\",\"Indikator\",\"Target\",\"Bukti Dukung\","
            "\"Realisasi\"");

  res = e.app.get("/api/export/skp-csv?skpId=tidak-ada&periode=2026-1");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.header("content-type"), "application/json");
  EXPECT_EQ(parse_json(res.body).value_or(json())["error"], "Not Found");
}

}  // namespace
}  // namespace sembrani
