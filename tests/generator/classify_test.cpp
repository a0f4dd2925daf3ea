// Role classification and the role label.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "generator/classify.h"
#include "generator/classify_tables.h"

namespace sembrani::generator {
namespace {

TEST(ClassifyProfile, CasesAndLabels) {
  struct Case {
    const char* position;
    const char* unit;
    bool head;
    ProfileClass expected;
    const char* label;
  };
  const Case cases[] = {
      {"", "", false, {false, 7, 19}, "Umum / Pelaksana"},
      {"Guru Kelas", "", false, {false, 7, 0}, "Guru / Pendidikan"},
      {"Kepala Sekolah",
       "SD Negeri 1",
       false,
       {false, 6, 0},
       "Kepala UPTD / Sekolah / Puskesmas · Guru / Pendidikan"},
      {"Plt. Kepala Dinas Kesehatan",
       "",
       false,
       {true, 0, 2},
       "Kesehatan / Nakes + Rangkap Pimpinan OPD (Kadis/Kaban/JPT) (Plt./Plh./Pj.)"},
      {"Dosen Pendidikan Guru", "", false, {false, 7, 1}, "Dosen / Widyaiswara"},
      {"Staf Digitalisasi", "", false, {false, 7, 3}, "Teknologi Informasi / SPBE"},
      // Nine bytes with "/" make an acting post; seven do not.
      {"Analis/Pengelola", "", false, {true, 7, 19}, "Umum / Pelaksana (Rangkap Tugas)"},
      {"Staf/TU", "", false, {false, 7, 19}, "Umum / Pelaksana"},
      {"Analis + Staf", "", false, {true, 7, 19}, "Umum / Pelaksana (Rangkap Tugas)"},
      // The head-of-office flag decides the level only.
      {"Guru Kelas", "", true, {false, 0, 0}, "Pimpinan OPD (Kadis/Kaban/JPT) · Guru / Pendidikan"},
      // The unit decides the domain, never the level or the flag.
      {"Pengadministrasi Umum", "Dinas Kesehatan", false, {false, 7, 2}, "Kesehatan / Nakes"},
      {"Staf", "Kepala Dinas Plt", false, {false, 7, 19}, "Umum / Pelaksana"},
      // Whole-word keywords: "pj" is not inside "pjs" or "pejabat"; "pjs" is its own keyword.
      {"Pejabat Fungsional", "", false, {false, 7, 19}, "Umum / Pelaksana"},
      {"Pjs Lurah",
       "",
       false,
       {true, 5, 19},
       "Umum / Pelaksana + Rangkap Lurah / Pimpinan Kelurahan (Plt./Plh./Pj.)"},
      // "camat" and "lurah" are whole words: "kecamatan" alone selects no level.
      {"Staf Kecamatan", "", false, {false, 7, 8}, "Pelayanan Publik / Arsip / TU"},
      {"Sekretaris Kecamatan",
       "",
       false,
       {false, 1, 8},
       "Sekretaris Dinas/Badan/Kec/Kel · Pelayanan Publik / Arsip / TU"},
      // The bare "sekretaris" is tried before the levels 6, 2 and 3.
      {"Sekretaris Kepala Bidang", "", false, {false, 1, 19}, "Sekretaris Dinas/Badan/Kec/Kel"},
      {"Camat", "", false, {false, 4, 19}, "Camat / Pimpinan Wilayah"},
      {"Kepala Seksi Perencanaan",
       "",
       false,
       {false, 3, 5},
       "Kasi / Kasubag / Pengawas · Perencanaan / Statistik"},
      {"Kabid Anggaran",
       "",
       false,
       {false, 2, 4},
       "Kabid / Kabag / Administrator · Keuangan / Anggaran / Aset"},
      // Full Unicode lower-casing before matching.
      {"GURU KELAS", "", false, {false, 7, 0}, "Guru / Pendidikan"},
      {"Tenaga İT", "", false, {false, 7, 19}, "Umum / Pelaksana"},
  };
  for (const auto& c : cases) {
    auto got = classify_profile(c.position, c.unit, "", "", c.head);
    EXPECT_EQ(got, c.expected) << c.position << " / " << c.unit << ": rangkap " << got.rangkap
                               << " level " << int(got.level) << " domain " << int(got.domain);
    EXPECT_EQ(role_label(got), c.label) << c.position;
  }
}

TEST(ClassifyProfile, TheActivityTextsCountForTheDomainOnly) {
  EXPECT_EQ(classify_profile("Staf", "", "posyandu balita", "", false),
            (ProfileClass{false, 7, 2}));
  EXPECT_EQ(classify_profile("Staf", "", "", "plt kepala dinas", false),
            (ProfileClass{false, 7, 19}));
}

TEST(ClassifyProfile, WordSetSplitsOnEverythingButLettersAndDigits) {
  EXPECT_EQ(word_set("sd-negeri 1,kelas/ii  é2"),
            (std::set<std::string>{"sd", "negeri", "1", "kelas", "ii", "é2"}));
  EXPECT_TRUE(word_set("").empty());
}

// The tables as written down for this program: order, codes, sizes, and a few entries that
// decide cases (whole-word short keywords, the precedence keys).
TEST(ClassifyTables, TranscriptionOfTheKeywordTables) {
  struct Expect {
    int code;
    size_t count;
    const char* first;
    const char* last;
  };
  const Expect domains[] = {{1, 10, "dosen", "bpsdm"},
                            {0, 24, "guru", "perpustakaan sekolah"},
                            {2, 30, "dokter", "analis kesehatan"},
                            {3, 27, "pranata komputer", "data center"},
                            {14, 12, "damkar", "posko bencana"},
                            {18, 9, "satpol", "pamong praja"},
                            {13, 12, "perhubungan", "angkutan umum"},
                            {10, 20, "pupr", "permukiman"},
                            {11, 18, "pertanian", "kehutanan"},
                            {12, 18, "lingkungan hidup", "rth"},
                            {15, 16, "pekerja sosial", "fakir miskin"},
                            {16, 15, "perdagangan", "diskop"},
                            {17, 12, "humas", "dokumentasi pimpinan"},
                            {9, 12, "bkpsdm", "siasn"},
                            {5, 16, "perencana", "evaluasi program"},
                            {4, 27, "bendahara", "tunjangan"},
                            {6, 23, "hukum", "legal"},
                            {7, 17, "budaya", "registrasi objek"},
                            {8, 26, "pelayanan", "kecamatan"}};
  std::span<const KeywordTable> dt = tables::kDomainTables;
  ASSERT_EQ(dt.size(), std::size(domains));
  std::set<int> codes;
  for (size_t i = 0; i < dt.size(); ++i) {
    EXPECT_EQ(dt[i].code, domains[i].code) << i;
    EXPECT_EQ(dt[i].keywords.size(), domains[i].count) << "domain " << domains[i].code;
    EXPECT_STREQ(dt[i].keywords.front(), domains[i].first) << domains[i].code;
    EXPECT_STREQ(dt[i].keywords.back(), domains[i].last) << domains[i].code;
    codes.insert(dt[i].code);
    std::set<std::string> seen;
    for (const char* k : dt[i].keywords) {
      EXPECT_TRUE(seen.insert(k).second) << "twice: " << k;
      for (const char* p = k; *p; ++p)
        EXPECT_TRUE((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == ' ') << k;
    }
  }
  EXPECT_EQ(codes.size(), 19u);
  EXPECT_FALSE(codes.contains(19));

  const Expect levels[] = {{0, 14, "kepala dinas", "direktur rsud"},
                           {4, 1, "camat", "camat"},
                           {5, 3, "lurah", "kades"},
                           {1, 10, "sekretaris dinas", "sekretaris"},
                           {6, 12, "kepala sekolah", "kepala sanggar"},
                           {2, 7, "kepala bidang", "kepala divisi"},
                           {3, 11, "kepala seksi", "ktu"}};
  std::span<const KeywordTable> lt = tables::kLeadershipTables;
  ASSERT_EQ(lt.size(), std::size(levels));
  for (size_t i = 0; i < lt.size(); ++i) {
    EXPECT_EQ(lt[i].code, levels[i].code) << i;
    EXPECT_EQ(lt[i].keywords.size(), levels[i].count) << "level " << levels[i].code;
    EXPECT_STREQ(lt[i].keywords.front(), levels[i].first);
    EXPECT_STREQ(lt[i].keywords.back(), levels[i].last);
  }
  std::span<const char* const> acting = tables::kActing;
  ASSERT_EQ(acting.size(), 10u);
  EXPECT_STREQ(acting.front(), "plt");
  EXPECT_STREQ(acting.back(), "tugas tambahan");

  EXPECT_STREQ(domain_label(0), "Guru / Pendidikan");
  EXPECT_STREQ(domain_label(10), "PUPR / Teknik Sipil / Tata Ruang");
  EXPECT_STREQ(domain_label(18), "Satpol PP / Trantibum");
  EXPECT_STREQ(domain_label(19), "Umum / Pelaksana");
  EXPECT_STREQ(level_label(3), "Kasi / Kasubag / Pengawas");
  EXPECT_STREQ(level_label(6), "Kepala UPTD / Sekolah / Puskesmas");
}

}  // namespace
}  // namespace sembrani::generator
