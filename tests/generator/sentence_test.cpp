// The sentence writer against fixed tables: the phrase tables as written down (size, first and
// last pair of each, so a dropped, doubled or mistyped pair fails), which table and pair each
// variant index picks, the topic clean-up and the length limits. Nothing here is random.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/sentence.h"
#include "util/text.h"

namespace sembrani::generator {
namespace {

// Checks the path from a topic to a finished activity sentence. sentence_topic cleans and shortens
// the topic, the profile and the variant index choose one phrase pair, and compose_activity_text
// sets the topic between the opening and the closing and adds a full stop. generate_activity_text
// stands in front of that and asks a classifier for the profile. The rows of kTranscripts pin the
// sizes and end pairs of the tables, because the variant test builds its expected text from the
// same tables and would not notice a changed phrase.
struct Transcript {
  bool domain;  // false: leadership level
  // Passed to domain_phrases or to leadership_phrases, depending on the flag above; both count
  // from 0.
  int number;
  size_t size;
  PhrasePair first, last;
};

// clang-format off
const Transcript kTranscripts[] = {
{true, 0, 14, {"Menyusun perangkat ajar dan modul pembelajaran terkait", "sesuai capaian kurikulum yang berlaku"}, {"Mengunggah serta merapikan arsip bukti dukung pembelajaran terkait", "pada folder digital sekolah"}},
{true, 1, 12, {"Menyusun rencana pembelajaran semester, silabus, dan bahan ajar terkait", "sesuai standar kompetensi"}, {"Mengikuti pengembangan kompetensi profesi dan diseminasi ilmu terkait", "secara berkelanjutan"}},
{true, 2, 14, {"Melaksanakan anamnesis, pemeriksaan, dan pelayanan kesehatan terkait", "sesuai standar operasional klinis"}, {"Memvalidasi kesesuaian data registrasi pasien dan laporan bulanan", "tanpa selisih pencatatan"}},
{true, 3, 14, {"Menganalisis kebutuhan teknis serta alur proses untuk", "sebelum dilakukan penyesuaian sistem"}, {"Menyiapkan bahan paparan teknis dan laporan perkembangan", "untuk rapat koordinasi bidang"}},
{true, 4, 14, {"Memverifikasi kelengkapan dokumen dan bukti transaksi terkait", "sesuai ketentuan pengelolaan keuangan"}, {"Menyiapkan bahan paparan capaian keuangan serta serapan", "untuk rapat koordinasi dinas"}},
{true, 5, 12, {"Mengumpulkan, memeriksa, dan mengolah data sektoral terkait", "guna mendukung analisis perencanaan"}, {"Berkoordinasi dengan pengelola data OPD untuk pemutakhiran", "secara berkala"}},
{true, 6, 12, {"Menelaah ketentuan peraturan perundang-undangan yang relevan dengan", "sebagai dasar analisis hukum"}, {"Menginventarisasi potensi risiko operasional dan rencana mitigasi pada", "sebagai penguatan SPIP"}},
{true, 7, 12, {"Melakukan pendataan, verifikasi lapangan, dan pencatatan awal terhadap", "untuk kelengkapan basis data budaya"}, {"Menindaklanjuti masukan masyarakat dan evaluasi layanan terkait", "untuk peningkatan mutu pelayanan"}},
{true, 8, 12, {"Melayani penerimaan berkas, pertanyaan, dan permohonan masyarakat terkait", "dengan ramah, cepat, dan jelas"}, {"Mengevaluasi waktu tunggu dan kepuasan layanan terkait", "untuk perbaikan kualitas kerja"}},
{true, 9, 10, {"Memverifikasi kelengkapan berkas usulan layanan kepegawaian terkait", "sesuai regulasi manajemen ASN"}, {"Mengarsipkan dokumen kepegawaian digital dan fisik terkait", "secara tertib dan aman"}},
{true, 10, 10, {"Melaksanakan survei teknis, pengukuran lapangan, dan dokumentasi kondisi", "sebagai dasar perencanaan teknis"}, {"Mendokumentasikan hasil serah terima pekerjaan dan arsip gambar terbangun", "secara sistematis"}},
{true, 11, 10, {"Melaksanakan kunjungan pendampingan dan penyuluhan kepada kelompok tani terkait", "secara aktif di lapangan"}, {"Menindaklanjuti kendala teknis petani/peternak terkait pemanfaatan", "secara berkelanjutan"}},
{true, 12, 10, {"Melakukan pemantauan lapangan kebersihan, titik timbulan, dan pengelolaan", "sesuai jadwal operasional"}, {"Mendokumentasikan kegiatan inspeksi, foto lokasi, dan berita acara", "dalam arsip digital dinas"}},
{true, 13, 10, {"Melaksanakan pemantauan kelancaran arus lalu lintas dan titik rawan pada", "sesuai jadwal patroli"}, {"Menyiapkan bahan kajian rekayasa lalu lintas dan usulan pemeliharaan", "untuk rapat teknis"}},
{true, 14, 10, {"Melaksanakan apel kesiapsiagaan, pengecekan armada, dan kelengkapan alat", "sesuai standar tanggap darurat"}, {"Melaksanakan latihan rutin peningkatan kapasitas teknis personel terkait", "secara terjadwal"}},
{true, 15, 10, {"Melaksanakan verifikasi dan validasi lapangan data penerima manfaat terkait", "agar bantuan tepat sasaran"}, {"Mendokumentasikan kunjungan rumah, berita acara, dan arsip klien", "secara aman dan sistematis"}},
{true, 16, 10, {"Melaksanakan pemantauan ketersediaan stok dan harga komoditas pasar pada", "untuk menjaga stabilitas harga"}, {"Mendokumentasikan foto kegiatan lapangan, daftar hadir, dan arsip", "pada penyimpanan digital bersama"}},
{true, 17, 10, {"Melaksanakan peliputan, pengambilan foto/video, dan dokumentasi kegiatan", "sesuai agenda pimpinan"}, {"Berkoordinasi dengan insan pers dan pengelola kanal resmi mengenai", "untuk keterbukaan informasi"}},
{true, 18, 10, {"Melaksanakan patroli rutin dan pemantauan ketenteraman serta ketertiban pada", "di wilayah rawan"}, {"Melakukan pembinaan kesiapsiagaan serta koordinasi anggota Linmas pada", "secara berkala"}},
{true, 19, 14, {"Melaksanakan tindak lanjut arahan dan penugasan kedinasan terkait", "secara tepat waktu dan bertanggung jawab"}, {"Menyiapkan ringkasan hasil kerja dan rekomendasi tindak lanjut", "untuk periode pelaporan berikutnya"}},
{false, 0, 10, {"Memimpin rapat koordinasi strategis perangkat daerah membahas", "guna memastikan keselarasan target kinerja organisasi"}, {"Menyampaikan bahan paparan capaian kinerja dan rekomendasi terkait", "kepada pimpinan daerah"}},
{false, 1, 8, {"Mengoordinasikan dukungan administrasi umum, kepegawaian, dan keuangan untuk", "antar seluruh bidang"}, {"Menindaklanjuti catatan pengawasan internal serta penataan arsip atas", "demi tertib administrasi"}},
{false, 2, 8, {"Mengoordinasikan pembagian tugas, jadwal, dan target kerja tim bidang pada", "bersama para ketua tim/pengawas"}, {"Memastikan kelengkapan bukti dukung kinerja dan kepatuhan prosedur atas", "sebelum tahap pelaporan"}},
{false, 3, 8, {"Membagi penugasan harian dan mengawasi pelaksanaan teknis oleh staf terkait", "agar sesuai tenggat waktu"}, {"Mengendalikan ketertiban arsip dan tindak lanjut disposisi pimpinan mengenai", "secara tuntas"}},
{false, 4, 8, {"Memimpin koordinasi pemerintahan, pembangunan, dan pelayanan wilayah terkait", "bersama lurah dan perangkat kecamatan"}, {"Menelaah laporan harian seksi dan menetapkan langkah tindak lanjut atas", "secara tepat sasaran"}},
{false, 5, 8, {"Memimpin pelayanan publik langsung kepada warga dan pembinaan RT/RW terkait", "secara humanis dan transparan"}, {"Mengevaluasi ketertiban administrasi, arsip warga, dan kehadiran staf pada", "secara berkala"}},
{false, 6, 8, {"Memimpin koordinasi operasional layanan teknis dan tenaga pelaksana unit pada", "agar standar pelayanan terpenuhi"}, {"Melakukan pengawasan kepatuhan SOP, keselamatan, dan arsip bukti dukung atas", "secara konsisten"}},
};
// clang-format on

TEST(PhraseTables, MatchTheWrittenTables) {
  // Counts the rows of each kind, so that a row lost from kTranscripts fails at the end of the
  // test and does not quietly leave a table unchecked.
  size_t domains = 0, levels = 0;
  for (const auto& t : kTranscripts) {
    auto table = t.domain ? domain_phrases(t.number) : leadership_phrases(t.number);
    std::string what = (t.domain ? "domain " : "level ") + std::to_string(t.number);
    // Fatal, because front() and back() below are undefined on an empty table. A pair dropped from
    // the middle leaves both ends right and shows only in this size.
    ASSERT_EQ(table.size(), t.size) << what;
    EXPECT_EQ(table.front().opening, t.first.opening) << what;
    EXPECT_EQ(table.front().closing, t.first.closing) << what;
    EXPECT_EQ(table.back().opening, t.last.opening) << what;
    EXPECT_EQ(table.back().closing, t.last.closing) << what;
    (t.domain ? domains : levels)++;
    // Every pair is a phrase on each side: no empty text, no blank at either end, no full stop
    // (the sentence adds its own).
    for (const auto& p : table) {
      for (auto text : {p.opening, p.closing}) {
        EXPECT_FALSE(text.empty()) << what;
        // The writer puts one blank on each side of the topic, so a stray blank in a phrase would
        // give a double blank or a blank before the full stop.
        EXPECT_EQ(trim(text), text) << what;
        EXPECT_FALSE(text.ends_with('.')) << what << ": " << text;
      }
    }
  }
  // Domains run from 0 to 19 and levels from 0 to 6. A new table needs a row above and a higher
  // count here.
  EXPECT_EQ(domains, 20u);
  EXPECT_EQ(levels, 7u);
  // Level 7 has no leadership table; the staff cases further down use this level and expect domain
  // phrases alone.
  EXPECT_TRUE(leadership_phrases(7).empty());
  // A domain beyond the known ones writes as the general domain.
  EXPECT_EQ(domain_phrases(20).data(), domain_phrases(19).data());
}

// The topic loses the blanks and full stops around it. If nothing is left, the fallback is cleaned
// in the same way, and if that is empty too, a fixed phrase stands in, so the sentence still has a
// topic. One indicator prefix may then go, matched without regard to letter case, but only when
// the text is longer than the prefix plus four bytes.
TEST(SentenceTopic, CleansTheTopicAndCutsOnePrefix) {
  struct Case {
    std::string topic, fallback, out;
  };
  // The length rule in numbers: "Jumlah data x" has 13 bytes. The 12-byte prefix "jumlah data "
  // would need more than 16, so it is passed over; the 7-byte "jumlah " needs more than 11, so it
  // is cut and "data x" remains. The last two rows show that a topic made of a prefix word alone
  // still counts as a topic: it is kept and "Rekap" is not used.
  const Case cases[] = {
      {"", "", "kegiatan pelayanan dan pelaksanaan tugas kedinasan"},
      {"  ", " . ", "kegiatan pelayanan dan pelaksanaan tugas kedinasan"},
      {". . .", "Laporan bulanan.", "Laporan bulanan"},
      {"", "  Rekap kehadiran ..  ", "Rekap kehadiran"},
      {"  Rapat koordinasi...  ", "x", "Rapat koordinasi"},
      {"Jumlah dokumen laporan kegiatan", "", "laporan kegiatan"},
      {"JUMLAH DOKUMEN Laporan", "", "Laporan"},  // the rest keeps its letter case
      {"Jumlah data", "", "Jumlah data"},         // 11 bytes: neither prefix may be cut
      {"Jumlah data x", "", "data x"},  // "jumlah data " leaves too little; "jumlah " fits
      {"Jumlah Laporan", "", "Laporan"},
      {"Terlaksananya rapat staf", "", "rapat staf"},
      {"Terlaksannya rapat staf", "", "rapat staf"},
      {"Tersusunnya   dokumen renja", "", "dokumen renja"},
      {"Menyusun x", "", "Menyusun x"},  // 10 bytes is not more than 9 + 4
      {"Menyusun laporan", "", "laporan"},
      {"Persentase jumlah siswa lulus", "", "jumlah siswa lulus"},  // at most one prefix
      {"Penyusunan laporan", "", "Penyusunan laporan"},
      {"Jumlah", "Rekap", "Jumlah"},
      {"Jumlah     ", "Rekap", "Jumlah"},
  };
  for (const auto& c : cases) EXPECT_EQ(sentence_topic(c.topic, c.fallback), c.out) << c.topic;
}

// "rapat staf" is ten bytes long, so the rule that more than four must remain does not block a cut
// here. Were "jumlah " tried first, "Jumlah dokumen rapat staf" would come back as "dokumen rapat
// staf".
TEST(SentenceTopic, CutsEachIndicatorPrefixLongestFirst) {
  // Written as users write them; each leaves "rapat staf" whole, so a missing prefix, a typo in
  // one or a bare "jumlah " tried before the longer forms shows.
  const char* const prefixes[] = {
      "Jumlah dokumen ",   "Jumlah laporan ",   "Jumlah berkas ", "Jumlah kegiatan ",
      "Jumlah data ",      "Jumlah layanan ",   "Jumlah surat ",  "Jumlah pasien ",
      "Jumlah peserta ",   "Jumlah siswa ",     "Jumlah unit ",   "Jumlah paket ",
      "Jumlah ",           "Banyaknya ",        "Persentase ",    "Tingkat ",
      "Tersedianya ",      "Terlaksananya ",    "Tersusunnya ",   "Meningkatnya ",
      "Terkelolanya ",     "Terverifikasinya ", "Terlaksannya ",  "Disusunnya ",
      "Terfasilitasinya ", "Tercapainya ",      "Optimalnya ",    "Terselenggaranya ",
      "Melaksanakan ",     "Menyusun ",         "Membuat ",       "Melakukan ",
  };
  for (const char* prefix : prefixes)
    EXPECT_EQ(sentence_topic(std::string(prefix) + "rapat staf", ""), "rapat staf") << prefix;
}

TEST(SentenceTopic, IsCutTo120Characters) {
  // With "abc" added the input is 153 characters in 303 bytes. Two-byte letters tell the two ways
  // of counting apart: 120 characters take 240 bytes, while a cut at 120 bytes would keep only 60
  // letters.
  std::string long_topic;
  for (int i = 0; i < 150; ++i) long_topic += "\xc3\xa9";  // 150 two-byte letters
  std::string topic = sentence_topic(long_topic + "abc", "");
  EXPECT_EQ(char_count(topic), 120u);
  // Comparing with the first 240 bytes also shows that the cut falls between two letters and not
  // inside one.
  EXPECT_EQ(topic, long_topic.substr(0, 240));

  // With the longest pairs and the longest topic a sentence stays within its limit whole.
  std::string sentence =
      compose_activity_text({false, 0, 19}, std::string(300, 'a'), "", /*variant=*/0);
  // The opening with its blank is 62 characters, the topic 120, and the closing with its blank and
  // full stop 55, which makes 237. The 300 letters are cut before the sentence is put together, so
  // the closing is not lost.
  EXPECT_EQ(sentence, "Memimpin rapat koordinasi strategis perangkat daerah membahas " +
                          std::string(120, 'a') +
                          " guna memastikan keselarasan target kinerja organisasi.");
  // A longer phrase or a higher topic limit has to keep that sum within this constant.
  EXPECT_LE(char_count(sentence), kSentenceMaxChars);
}

// These sentences are typed out in full and not built from the tables, so they also catch a wrong
// blank, a missing full stop or a topic that skipped the clean-up on its way into the sentence.
TEST(ComposeActivityText, WritesTheKnownSentences) {
  struct Case {
    // Written as the flag for an acting post, then the level, then the domain: {false, 3, 4} is
    // level 3 and domain 4.
    SentenceProfile profile;
    std::string topic, fallback;
    std::uint64_t variant;
    std::string out;
  };
  // In the first row "Jumlah dokumen " is cut from the topic, level 7 has no table of its own, and
  // variant 0 takes pair 0 of domain 0. In the third the topic cleans to nothing, so the fallback
  // is used without its full stop, and variant 13 is the last of the 14 general pairs. In the
  // last, variant 1 gives an acting head the first pair of the domain table, not a leadership
  // phrase.
  const Case cases[] = {
      {{false, 7, 0},
       "Jumlah dokumen laporan kegiatan",
       "",
       0,
       "Menyusun perangkat ajar dan modul pembelajaran terkait laporan kegiatan sesuai capaian "
       "kurikulum yang berlaku."},
      {{false, 7, 19},
       "",
       "",
       0,
       "Melaksanakan tindak lanjut arahan dan penugasan kedinasan terkait kegiatan pelayanan dan "
       "pelaksanaan tugas kedinasan secara tepat waktu dan bertanggung jawab."},
      {{false, 7, 19},
       "...",
       "Rekap absensi pegawai.",
       13,
       "Menyiapkan ringkasan hasil kerja dan rekomendasi tindak lanjut Rekap absensi pegawai untuk "
       "periode pelaporan berikutnya."},
      {{false, 3, 4},
       "Terverifikasinya SPJ belanja",
       "",
       0,
       "Membagi penugasan harian dan mengawasi pelaksanaan teknis oleh staf terkait SPJ belanja "
       "agar sesuai tenggat waktu."},
      {{true, 0, 2},
       "Layanan imunisasi",
       "",
       1,
       "Melaksanakan anamnesis, pemeriksaan, dan pelayanan kesehatan terkait Layanan imunisasi "
       "sesuai standar operasional klinis."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compose_activity_text(c.profile, c.topic, c.fallback, c.variant), c.out) << c.out;
}

// Which table and which pair each variant index picks.
TEST(ComposeActivityText, SpreadsVariantsOverTheTables) {
  // Where a variant should land: in the table of the profile's domain or, when false, of its
  // level, and at which pair, counted from 0.
  struct Pick {
    bool domain;
    size_t index;
  };
  struct Case {
    const char* who;
    SentenceProfile profile;
    // Runs parallel to picks: variants[i] should land on picks[i].
    std::vector<std::uint64_t> variants;
    // How often a domain phrase comes up depends on the level. In the rows below the acting head
    // of office alternates between leadership and domain, the head of division gets a domain
    // phrase at variants 3 and 7 out of 0 to 7, and staff get nothing else.
    std::vector<Pick> picks;
  };
  // The largest index a caller can pass. It ends in 5, so over the ten pairs of domain 9 it lands
  // on pair 5. It has to be reduced as an unsigned number: read as a signed one it would be -1,
  // which leads to no valid pair.
  const std::uint64_t kMax = ~std::uint64_t{0};
  // For staff the expected index is the variant modulo the table size: 27 over 14 pairs gives 13.
  // Where leadership phrases are mixed in, it is half the variant, rounded down, modulo the size
  // of the chosen table. For the acting head, 21 gives 10, and 29 gives 14, which wraps to 0 over
  // 14 pairs. For the village head, 32 and 33 both give 16, which is pair 0 of 8 leadership pairs
  // but pair 4 of 12 domain pairs.
  const Case cases[] = {
      {"head of section, teacher domain",
       {false, 3, 0},
       {0, 1, 2, 3, 4, 5, 6, 9, 10},
       {{false, 0},
        {true, 0},
        {false, 1},
        {true, 1},
        {false, 2},
        {false, 2},
        {true, 3},
        {false, 4},
        {false, 5}}},
      {"staff, general domain",
       {false, 7, 19},
       {0, 1, 13, 14, 15, 27},
       {{true, 0}, {true, 1}, {true, 13}, {true, 0}, {true, 1}, {true, 13}}},
      {"staff, human resources",
       {false, 7, 9},
       {0, 9, 10, kMax},
       {{true, 0}, {true, 9}, {true, 0}, {true, 5}}},
      {"acting head of office, health",
       {true, 0, 2},
       {0, 1, 2, 3, 20, 21, 29},
       {{false, 0}, {true, 0}, {false, 1}, {true, 1}, {false, 0}, {true, 10}, {true, 0}}},
      {"acting staff post", {true, 7, 3}, {0, 1, 2}, {{true, 0}, {true, 1}, {true, 2}}},
      {"head of division, general domain",
       {false, 2, 19},
       {0, 1, 2, 3, 4, 5, 6, 7},
       {{false, 0},
        {false, 0},
        {false, 1},
        {true, 1},
        {false, 2},
        {false, 2},
        {false, 3},
        {true, 3}}},
      {"village head, wraps 8 and 12 pairs",
       {false, 5, 8},
       {32, 33, 34},
       {{false, 0}, {true, 4}, {false, 1}}},
      {"unknown level and domain", {false, 9, 42}, {0, 15}, {{true, 0}, {true, 1}}},
  };
  for (const auto& c : cases) {
    // Fatal, since the loop reads picks by the positions of variants and would run past the end if
    // picks were shorter.
    ASSERT_EQ(c.variants.size(), c.picks.size()) << c.who;
    for (size_t i = 0; i < c.variants.size(); ++i) {
      auto table = c.picks[i].domain ? domain_phrases(c.profile.domain)
                                     : leadership_phrases(c.profile.level);
      // The index is not checked here, so a pick must be below the size of its table. Level 7 has
      // an empty leadership table and can take domain picks only.
      const PhrasePair& want = table[c.picks[i].index];
      // A topic of one letter has no prefix, blank or full stop to lose, so it passes the clean-up
      // unchanged. The fallback is not reached and can stay empty.
      std::string got = compose_activity_text(c.profile, "X", "", c.variants[i]);
      // With the expected text taken from the table, rewording a phrase does not break this test;
      // a different choice of pair or a different way of joining the parts does.
      EXPECT_EQ(got, std::string(want.opening) + " X " + std::string(want.closing) + ".")
          << c.who << ", variant " << c.variants[i];
    }
  }
}

// The classifier is passed in, so a lambda can record what it is asked and answer with a fixed
// profile. That shows the order of the arguments and the use of the answer apart from the real
// classification rules.
TEST(GenerateActivityText, ClassifiesWithPositionUnitFallbackAndTopic) {
  struct Call {
    // Owned copies: the lambda receives string views, which need not outlive the call, while the
    // checks run after it.
    std::string position, unit, fallback, topic;
    bool head;
  };
  std::vector<Call> calls;
  // The order here is position, unit, fallback, topic, whereas generate_activity_text takes topic,
  // fallback, position, unit. All four are text, so a swapped pair would still compile; the four
  // different values passed below make it show.
  Classifier classify = [&](std::string_view p, std::string_view u, std::string_view f,
                            std::string_view t, bool head) {
    calls.push_back({std::string(p), std::string(u), std::string(f), std::string(t), head});
    // Level 7 leaves only the table of domain 4, so variant 1 has to give its second pair.
    return SentenceProfile{false, 7, 4};
  };
  std::string got = generate_activity_text(classify, "Rekonsiliasi anggaran", "Laporan keuangan",
                                           "Pengadministrasi Umum", "Dinas X", 1, true);
  // One sentence asks for one classification. Fatal, because calls[0] is read next.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].position, "Pengadministrasi Umum");
  EXPECT_EQ(calls[0].unit, "Dinas X");
  EXPECT_EQ(calls[0].fallback, "Laporan keuangan");
  EXPECT_EQ(calls[0].topic, "Rekonsiliasi anggaran");
  EXPECT_TRUE(calls[0].head);
  // The transcripts above hold only the first and last pair of domain 4, so the wording of this
  // second pair is pinned by this check.
  EXPECT_EQ(got,
            "Melakukan pencatatan, penginputan, dan penyesuaian data pada Rekonsiliasi anggaran "
            "secara teliti dan tepat waktu.");
}

}  // namespace
}  // namespace sembrani::generator
