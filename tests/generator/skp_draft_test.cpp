// The built-in SKP proposal: the templates chosen by the employee's classification, and the
// normalisation of the RHKs the builder already holds.
#include <gtest/gtest.h>

#include "generator/skp_draft.h"

namespace sembrani::generator {
namespace {

// Checks local_skp_generator in its two uses. With an empty array it builds a proposal from the
// position, the unit and the head-of-office flag: a leadership RHK first where one applies, then
// those for the kind of work, then the shared additional task. With RHKs already present it keeps
// the list and puts its fields and indicators in order. Both ways the result carries "rhks" beside
// the same "lampiran" object.
const json kLampiran = {{"dukungan", kLampiranDukungan},
                        {"pertanggungjawaban", kLampiranPertanggungjawaban},
                        {"konsekuensi", kLampiranKonsekuensi}};

const json kGeneralRhk = json::parse(R"J({
  "klasifikasi": "individu", "jenis": "utama",
  "deskripsi": "Terselenggaranya layanan administrasi dan pelaksanaan tugas pokok unit kerja secara tertib",
  "indikators": [{"aspek": "kuantitas",
                  "deskripsi": "Jumlah dokumen layanan dan laporan pelaksanaan kegiatan",
                  "target": "12 Dokumen", "is_trajectory": "1",
                  "trajectory_reason": "Target ≥ 4 (12) → Mode Terukur (1)"}]})J");
// Closes each proposal checked below, whatever the post. Its target "12 Kali" gets the reason for
// a recurring target, not the one for a number of at least 4.
const json kAdditionalRhk = json::parse(R"J({
  "klasifikasi": "individu", "jenis": "tambahan",
  "deskripsi": "Melaksanakan tugas kedinasan lain yang diperintahkan oleh atasan baik lisan maupun tertulis",
  "indikators": [{"aspek": "kuantitas", "deskripsi": "Jumlah pelaksanaan tugas kedinasan tambahan",
                  "target": "12 Kali", "is_trajectory": "1",
                  "trajectory_reason": "Target berulang (12 Kali) → Mode Terukur (1)"}]})J");

// Builds the RHK expected for a leading post; only jenis and the text vary. The extra braces
// around the indicator matter: they make "indikators" an array holding one object, where one pair
// fewer would make it the object itself.
json leadership(const char* jenis, const std::string& text) {
  return {{"klasifikasi", "individu"},
          {"jenis", jenis},
          {"deskripsi", text},
          {"indikators",
           {{{"aspek", "kuantitas"},
             {"deskripsi",
              "Jumlah laporan koordinasi, evaluasi kinerja, dan tindak lanjut arahan pimpinan"},
             {"target", "4 Laporan"},
             {"is_trajectory", "1"},
             {"trajectory_reason", "Target ≥ 4 (4) → Mode Terukur (1)"}}}}};
}

TEST(LocalSkpDraft, ProposalPerProfile) {
  const std::string level0 =
      "Terlaksananya pengarahan strategis, pembinaan kinerja perangkat daerah, dan pencapaian "
      "indikator utama organisasi";
  // The acting case adds a note in brackets to this text and expects jenis "tambahan", where a
  // regular head gets "utama". It still comes ahead of the general RHKs.
  const std::string level3 =
      "Terlaksananya pengawasan operasional harian, verifikasi berkas, dan pembinaan staf "
      "seksi/subbagian";
  struct Case {
    const char* name;
    const char* position;
    const char* unit;
    bool head;
    // Null means that the whole list is not compared: the loop then checks only the closing RHK,
    // and the lines after it check one detail of each such case.
    json rhks;
  };
  // The flag alone is enough for a leadership RHK: with position and unit both empty, true puts
  // the level 0 text first, while false gives the same list as the general clerk.
  const Case cases[] = {
      {"a general clerk",
       "Pengadministrasi Umum",
       "Sekretariat Daerah",
       false,
       {kGeneralRhk, kAdditionalRhk}},
      {"no position or unit", "", "", false, {kGeneralRhk, kAdditionalRhk}},
      {"no position or unit, head of office",
       "",
       "",
       true,
       {leadership("utama", level0), kGeneralRhk, kAdditionalRhk}},
      {"acting head of a section",
       "Plt. Kepala Seksi Pelayanan",
       "Kecamatan Sukamaju",
       false,
       {leadership("tambahan", level3 + " (tugas rangkap Plt./Plh./Pj.)"), kGeneralRhk,
        kAdditionalRhk}},
      {"head of office in health",
       "Kepala Dinas Kesehatan",
       "Dinas Kesehatan",
       true,
       {leadership("utama", level0), json::parse(R"J({"klasifikasi": "individu", "jenis": "utama",
          "deskripsi": "Terlaksananya pelayanan kesehatan kepada pasien sesuai standar operasional prosedur",
          "indikators": [{"aspek": "kuantitas", "deskripsi": "Jumlah laporan pelayanan dan pemeriksaan pasien",
            "target": "12 Laporan", "is_trajectory": "1", "trajectory_reason": "Target ≥ 4 (12) → Mode Terukur (1)"}]})J"),
        json::parse(R"J({"klasifikasi": "individu", "jenis": "utama",
          "deskripsi": "Tersusunnya catatan rekam medis dan pelaporan cakupan layanan kesehatan secara akurat",
          "indikators": [{"aspek": "kuantitas", "deskripsi": "Jumlah dokumen rekapitulasi rekam medis dan laporan unit",
            "target": "12 Dokumen", "is_trajectory": "1", "trajectory_reason": "Target ≥ 4 (12) → Mode Terukur (1)"}]})J"),
        kAdditionalRhk}},
      {"a teacher",
       "Guru Ahli Pertama",
       "SD Negeri 1",
       false,
       {json::parse(R"J({"klasifikasi": "individu", "jenis": "utama",
          "deskripsi": "Terlaksananya perencanaan dan pelaksanaan pembelajaran yang berpihak pada peserta didik",
          "indikators": [{"aspek": "kuantitas", "deskripsi": "Jumlah modul ajar dan perangkat pembelajaran yang disusun dan diterapkan",
            "target": "12 Dokumen", "is_trajectory": "1", "trajectory_reason": "Target ≥ 4 (12) → Mode Terukur (1)"}]})J"),
        json::parse(R"J({"klasifikasi": "individu", "jenis": "utama",
          "deskripsi": "Terlaksananya asesmen, evaluasi hasil belajar, dan tindak lanjut remedial/pengayaan",
          "indikators": [{"aspek": "kuantitas", "deskripsi": "Jumlah laporan evaluasi hasil belajar peserta didik",
            "target": "4 Laporan", "is_trajectory": "1", "trajectory_reason": "Target ≥ 4 (4) → Mode Terukur (1)"}]})J"),
        kAdditionalRhk}},
      {"IT takes its two RHKs", "Pranata Komputer", "Diskominfo", false, nullptr},
      {"finance takes one", "Analis Keuangan", "BPKAD", false, nullptr},
  };
  for (const auto& c : cases) {
    json got = local_skp_generator(json::array(), c.position, c.unit, c.head);
    EXPECT_EQ(got["lampiran"], kLampiran) << c.name;
    if (!c.rhks.is_null()) {
      EXPECT_EQ(got["rhks"], c.rhks) << c.name << "\n" << got["rhks"].dump(2);
      continue;
    }
    // Fatal, because back() on the next line needs an array.
    ASSERT_TRUE(got["rhks"].is_array()) << c.name;
    EXPECT_EQ(got["rhks"].back(), kAdditionalRhk) << c.name;
  }
  EXPECT_EQ(local_skp_generator(json::array(), "Pranata Komputer", "Diskominfo",
                                false)["rhks"][1]["deskripsi"],
            "Tersusunnya dokumentasi sistem dan pencadangan data secara berkala");
  // One RHK for finance and the closing additional one.
  EXPECT_EQ(local_skp_generator(json::array(), "Analis Keuangan", "BPKAD", false)["rhks"].size(),
            2u);
}

// For an empty list this position and flag would bring in template RHKs. Here four entries go in
// and four come out, so nothing is added to a list that already has content.
TEST(LocalSkpDraft, ExistingRhksAreNormalised) {
  json existing = json::parse(R"J([
    {"id": "r1", "rhk_atasan": "x", "selected": true, "klasifikasi": "", "jenis": "tambahan",
     "deskripsi": "  RHK satu  ",
     "indikators": [
       {"deskripsi": "Persentase layanan", "target": "50 persen", "is_trajectory": "1",
        "trajectory_reason": "lama", "extra": 5},
       {"deskripsi": "Jumlah laporan", "target": 12, "aspek": 7},
       "bukan objek"]},
    {"klasifikasi": 3, "deskripsi": 4, "indikators": "no"},
    "bukan objek",
    {"deskripsi": "Jumlah dokumen rekap",
     "indikators": [{"target": "6 Dokumen"}]}
  ])J");
  // The mode and its reason are worked out anew, whatever was stored. "50 persen" is a percentage,
  // so the stored "1" becomes "0"; "6 Dokumen" reaches 4 and gives "1". The bare number 12 is not
  // text: it stays in the output but is judged as 1 Dokumen, which gives "0".
  json got = local_skp_generator(existing, "Guru", "SD", true);
  // An RHK keeps four fields, so id, rhk_atasan and selected go, while an indicator keeps its
  // extra keys. A missing or non-text klasifikasi becomes "individu", but an empty text stays. A
  // description is trimmed or, if it is not text, emptied. An RHK that is not an object becomes a
  // default one in its place, whereas such an indicator passes through unchanged.
  json want = json::parse(R"J([
    {"klasifikasi": "", "jenis": "tambahan", "deskripsi": "RHK satu",
     "indikators": [
       {"aspek": "kuantitas", "deskripsi": "Persentase layanan", "target": "50 persen",
        "is_trajectory": "0", "trajectory_reason": "Satuan persen → Mode Checklist (0)", "extra": 5},
       {"aspek": 7, "deskripsi": "Jumlah laporan", "target": 12, "is_trajectory": "0",
        "trajectory_reason": "Target kecil (1 Dokumen) → Mode Checklist (0)"},
       "bukan objek"]},
    {"klasifikasi": "individu", "jenis": "utama", "deskripsi": "", "indikators": []},
    {"klasifikasi": "individu", "jenis": "utama", "deskripsi": "", "indikators": []},
    {"klasifikasi": "individu", "jenis": "utama", "deskripsi": "Jumlah dokumen rekap",
     "indikators": [{"aspek": "kuantitas", "target": "6 Dokumen", "is_trajectory": "1",
                     "trajectory_reason": "Target ≥ 4 (6) → Mode Terukur (1)"}]}
  ])J");
  EXPECT_EQ(got["rhks"], want) << got["rhks"].dump(2);
  EXPECT_EQ(got["lampiran"], kLampiran);
}

}  // namespace
}  // namespace sembrani::generator
