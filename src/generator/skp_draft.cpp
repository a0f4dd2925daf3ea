/*
 * Builds an SKP proposal as JSON along one of two paths. A non-empty list of existing entries is
 * rewritten entry by entry, the trajectory mode of its indicators computed afresh by
 * recommend_trajectory_mode. Otherwise the employee is classified and constant templates are
 * assembled in order: leadership entry if there is one, domain entries, additional duty. The
 * template path does not call the rule, so its modes and reasons are written by hand and have to
 * agree with it.
 */
#include "generator/skp_draft.h"

#include <array>
#include <span>
#include <string>

#include "generator/classify.h"
#include "generator/target.h"
#include "util/text.h"

namespace sembrani::generator {

namespace {

struct DraftRhk {
  const char* rhk;
  const char* indikator;
  const char* target;
  const char* reason;
};

// These repeat what recommend_trajectory_mode would return: in "12 Laporan" the unit matches no
// countable word and 12 is at least 4, so the large-target reason applies with 12 shown. A changed
// template target or unit needs its reason chosen again.
constexpr const char* kLarge12 = "Target ≥ 4 (12) → Mode Terukur (1)";
constexpr const char* kLarge4 = "Target ≥ 4 (4) → Mode Terukur (1)";

constexpr std::array<DraftRhk, 2> kTeaching = {{
    {"Terlaksananya perencanaan dan pelaksanaan pembelajaran yang berpihak pada peserta didik",
     "Jumlah modul ajar dan perangkat pembelajaran yang disusun dan diterapkan", "12 Dokumen",
     kLarge12},
    {"Terlaksananya asesmen, evaluasi hasil belajar, dan tindak lanjut remedial/pengayaan",
     "Jumlah laporan evaluasi hasil belajar peserta didik", "4 Laporan", kLarge4},
}};
constexpr std::array<DraftRhk, 2> kHealth = {{
    {"Terlaksananya pelayanan kesehatan kepada pasien sesuai standar operasional prosedur",
     "Jumlah laporan pelayanan dan pemeriksaan pasien", "12 Laporan", kLarge12},
    {"Tersusunnya catatan rekam medis dan pelaporan cakupan layanan kesehatan secara akurat",
     "Jumlah dokumen rekapitulasi rekam medis dan laporan unit", "12 Dokumen", kLarge12},
}};
constexpr std::array<DraftRhk, 2> kIt = {{
    {"Terkelolanya aplikasi, jaringan, dan dukungan teknis sistem informasi instansi",
     "Jumlah laporan pemeliharaan dan penyelesaian kendala teknis", "12 Laporan", kLarge12},
    {"Tersusunnya dokumentasi sistem dan pencadangan data secara berkala",
     "Jumlah dokumen backup dan evaluasi keamanan sistem", "4 Dokumen", kLarge4},
}};
constexpr std::array<DraftRhk, 1> kFinance = {{
    {"Terlaksananya verifikasi administrasi keuangan, pertanggungjawaban, dan rekonsiliasi "
     "anggaran",
     "Jumlah dokumen laporan pertanggungjawaban dan rekonsiliasi", "12 Dokumen", kLarge12},
}};
constexpr std::array<DraftRhk, 1> kPersonnel = {{
    {"Terkelolanya verifikasi berkas, pemutakhiran data, dan administrasi layanan kepegawaian ASN",
     "Jumlah dokumen layanan dan rekapitulasi kepegawaian", "12 Dokumen", kLarge12},
}};
constexpr std::array<DraftRhk, 1> kWorks = {{
    {"Terlaksananya survei, verifikasi teknis, dan pengawasan pelaksanaan pekerjaan "
     "infrastruktur",
     "Jumlah laporan pengawasan dan evaluasi teknis pekerjaan", "12 Laporan", kLarge12},
}};
constexpr std::array<DraftRhk, 1> kFarming = {{
    {"Terlaksananya penyuluhan, pendataan, dan pendampingan teknis kelompok tani serta ketahanan "
     "pangan",
     "Jumlah laporan pendampingan dan pendataan lapangan", "12 Laporan", kLarge12},
}};
constexpr std::array<DraftRhk, 1> kField = {{
    {"Terlaksananya pemantauan, operasi lapangan, dan tindak lanjut aduan masyarakat sesuai SOP",
     "Jumlah laporan patroli, pemantauan, dan penanganan lapangan", "12 Laporan", kLarge12},
}};
constexpr std::array<DraftRhk, 1> kGeneral = {{
    {"Terselenggaranya layanan administrasi dan pelaksanaan tugas pokok unit kerja secara tertib",
     "Jumlah dokumen layanan dan laporan pelaksanaan kegiatan", "12 Dokumen", kLarge12},
}};

// The spans point into constants with static storage, so they stay valid after the return. A
// domain without its own case, such as 19, gets the general entry.
std::span<const DraftRhk> domain_rhks(std::uint8_t domain) {
  switch (domain) {
    case 0:
      return kTeaching;
    case 2:
      return kHealth;
    case 3:
      return kIt;
    case 4:
      return kFinance;
    case 9:
      return kPersonnel;
    case 10:
      return kWorks;
    case 11:
      return kFarming;
    case 12:
    case 13:
    case 14:
    case 18:
      return kField;
    default:
      return kGeneral;
  }
}

// Indexed by leadership level, so the order matters: level 0 takes the first text, level 6 the
// last. Level 7, no leadership, equals the array's size and fails the bounds check in
// local_skp_generator.
constexpr std::array<const char*, 7> kLeadershipRhk = {
    "Terlaksananya pengarahan strategis, pembinaan kinerja perangkat daerah, dan pencapaian "
    "indikator utama organisasi",
    "Terkelolanya koordinasi kesekretariatan, administrasi kepegawaian, keuangan, dan pelaporan "
    "kinerja perangkat daerah",
    "Terlaksananya koordinasi, supervisi, dan evaluasi capaian program kerja bidang sesuai target "
    "triwulan",
    "Terlaksananya pengawasan operasional harian, verifikasi berkas, dan pembinaan staf "
    "seksi/subbagian",
    "Terlaksananya koordinasi penyelenggaraan pemerintahan, pelayanan publik, dan pembinaan "
    "wilayah kecamatan",
    "Terlaksananya pelayanan masyarakat, koordinasi perangkat kelurahan, dan pemantauan "
    "ketertiban wilayah",
    "Terlaksananya pengelolaan operasional, supervisi mutu layanan, dan koordinasi sumber daya "
    "unit pelaksana teknis",
};
constexpr const char* kActingSuffix = " (tugas rangkap Plt./Plh./Pj.)";
// rhk is null because the description depends on the level and reaches draft_rhk as a separate
// argument; building a std::string from this member would be undefined behaviour.
constexpr DraftRhk kLeadershipIndikator = {
    nullptr, "Jumlah laporan koordinasi, evaluasi kinerja, dan tindak lanjut arahan pimpinan",
    "4 Laporan", kLarge4};
constexpr DraftRhk kAdditional = {
    "Melaksanakan tugas kedinasan lain yang diperintahkan oleh atasan baik lisan maupun tertulis",
    "Jumlah pelaksanaan tugas kedinasan tambahan", "12 Kali",
    "Target berulang (12 Kali) → Mode Terukur (1)"};

// Reads the indicator part of ind and not its rhk. The mode is fixed at "1", which agrees with the
// rule while template targets stay at 4 or more.
json draft_rhk(const char* jenis, std::string deskripsi, const DraftRhk& ind) {
  json indikator = {{"aspek", "kuantitas"},
                    {"deskripsi", ind.indikator},
                    {"target", ind.target},
                    {"is_trajectory", "1"},
                    {"trajectory_reason", ind.reason}};
  return {{"klasifikasi", "individu"},
          {"jenis", jenis},
          {"deskripsi", std::move(deskripsi)},
          {"indikators", json::array({std::move(indikator)})}};
}

// Works on a copy, so other fields survive. Mode and reason are overwritten even when present,
// while the target text stays as written: "3 Dokumen" splits into 3 and "Dokumen" and gets "0". A
// missing target counts as "1", also a checklist. A non-object is handed back unchanged.
json normalised_indikator(const json& ind, const std::string& rhk_deskripsi) {
  if (!ind.is_object()) return ind;
  json out = ind;
  if (!out.contains("aspek")) out["aspek"] = "kuantitas";
  ParsedTarget target = parse_target_with_unit(text_of(ind, "target").value_or("1"));
  // With the RHK's description standing in, the word "persentase" there makes an indicator without
  // its own description a checklist.
  std::string context = text_of(ind, "deskripsi").value_or(rhk_deskripsi);
  json advice = recommend_trajectory_mode(target.number, target.unit, context);
  out["is_trajectory"] = advice["is_trajectory"];
  out["trajectory_reason"] = advice["reason"];
  return out;
}

// Builds a new object from four fields, so anything else in the entry is dropped, unlike in an
// indicator. The indicators borrow the trimmed description as context, so it is moved into the
// result only after their loop.
json normalised_rhk(const json& rhk) {
  std::string deskripsi = trim(text_of(rhk, "deskripsi").value_or(""));
  json indikators = json::array();
  if (const json* list = list_of(rhk, "indikators"))
    for (const auto& ind : *list) indikators.push_back(normalised_indikator(ind, deskripsi));
  return {{"klasifikasi", text_of(rhk, "klasifikasi").value_or("individu")},
          {"jenis", text_of(rhk, "jenis").value_or("utama")},
          {"deskripsi", std::move(deskripsi)},
          {"indikators", std::move(indikators)}};
}

}  // namespace

json local_skp_generator(const json& existing_rhks, std::string_view position,
                         std::string_view unit, bool is_head_of_office) {
  json rhks = json::array();
  // Existing entries win outright: position and unit are then not looked at and no template is
  // added.
  if (existing_rhks.is_array() && !existing_rhks.empty()) {
    for (const auto& rhk : existing_rhks) rhks.push_back(normalised_rhk(rhk));
  } else {
    ProfileClass c = classify_profile(position, unit, "", "", is_head_of_office);
    // An acting leader's entry becomes "tambahan" with the suffix, while the domain entries stay
    // "utama". Level 2 in domain 0 gives 1 + 2 + 1 = 4 entries.
    if (c.level < kLeadershipRhk.size()) {
      std::string text = kLeadershipRhk[c.level];
      if (c.rangkap) text += kActingSuffix;
      rhks.push_back(draft_rhk(c.rangkap ? "tambahan" : "utama", text, kLeadershipIndikator));
    }
    for (const auto& d : domain_rhks(c.domain)) rhks.push_back(draft_rhk("utama", d.rhk, d));
    rhks.push_back(draft_rhk("tambahan", kAdditional.rhk, kAdditional));
  }
  return {{"rhks", std::move(rhks)},
          {"lampiran",
           {{"dukungan", kLampiranDukungan},
            {"pertanggungjawaban", kLampiranPertanggungjawaban},
            {"konsekuensi", kLampiranKonsekuensi}}}};
}

}  // namespace sembrani::generator
