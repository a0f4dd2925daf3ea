#include "generator/classify.h"

#include <unicode/uchar.h>

#include <array>

#include "util/text.h"

namespace sembrani::generator {

namespace {

constexpr const char* kDosen[] = {
    "dosen",     "widyaiswara",   "perguruan tinggi", "akademik",        "mahasiswa",
    "tridharma", "jurnal ilmiah", "penelitian",       "diklat aparatur", "bpsdm"};
constexpr const char* kGuru[] = {"guru",          "pendidik",
                                 "pengajar",      "kepala sekolah",
                                 "modul ajar",    "asesmen",
                                 "peserta didik", "pembelajaran",
                                 "kurikulum",     "pmm",
                                 "ruang gtk",     "kelas",
                                 "siswa",         "sekolah",
                                 "sd negeri",     "smp",
                                 "sma",           "smk",
                                 "paud",          "tk",
                                 "madrasah",      "pamong belajar",
                                 "tendik",        "perpustakaan sekolah"};
constexpr const char* kKesehatan[] = {"dokter",
                                      "perawat",
                                      "bidan",
                                      "apoteker",
                                      "farmasi",
                                      "nakes",
                                      "tenaga kesehatan",
                                      "puskesmas",
                                      "rsud",
                                      "rumah sakit",
                                      "rekam medis",
                                      "pasien",
                                      "imunisasi",
                                      "posyandu",
                                      "sanitarian",
                                      "nutrisionis",
                                      "gizi",
                                      "epidemiolog",
                                      "laboratorium klinik",
                                      "kia",
                                      "promosi kesehatan",
                                      "kesehatan masyarakat",
                                      "poliklinik",
                                      "ugd",
                                      "rawat inap",
                                      "dinkes",
                                      "dinas kesehatan",
                                      "radiografer",
                                      "fisioterapis",
                                      "analis kesehatan"};
constexpr const char* kTi[] = {"pranata komputer",
                               "prakom",
                               "teknologi informasi",
                               "informatika",
                               "developer",
                               "programmer",
                               "pengembangan aplikasi",
                               "pemeliharaan aplikasi",
                               "aplikasi web",
                               "jaringan",
                               "server",
                               "database",
                               "basis data",
                               "diskominfo",
                               "kominfo",
                               "cyber",
                               "siber",
                               "sandiman",
                               "sistem informasi",
                               "website",
                               "portal",
                               "helpdesk",
                               "it",
                               "ti",
                               "digital",
                               "spbe",
                               "data center"};
constexpr const char* kDamkar[] = {
    "damkar",   "pemadam kebakaran", "bpbd",  "kebencanaan", "bencana",      "rescue", "evakuasi",
    "mitigasi", "logistik darurat",  "siaga", "hidran",      "posko bencana"};
constexpr const char* kSatpol[] = {"satpol",     "trantibum", "ketertiban umum",
                                   "linmas",     "patroli",   "penegakan perda",
                                   "penertiban", "pkl",       "pamong praja"};
constexpr const char* kHub[] = {
    "perhubungan",         "dishub", "llaj",  "lalu lintas", "parkir", "terminal",
    "pengujian kendaraan", "kir",    "rambu", "apill",       "trayek", "angkutan umum"};
constexpr const char* kPupr[] = {"pupr",
                                 "bina marga",
                                 "cipta karya",
                                 "sumber daya air",
                                 "sda",
                                 "teknik sipil",
                                 "tata ruang",
                                 "jembatan",
                                 "drainase",
                                 "konstruksi",
                                 "pbg",
                                 "imb",
                                 "infrastruktur",
                                 "jalan daerah",
                                 "irigasi",
                                 "arsitek",
                                 "pengawas bangunan",
                                 "pekerjaan umum",
                                 "perkim",
                                 "permukiman"};
constexpr const char* kTani[] = {
    "pertanian",          "peternakan",       "perikanan", "perkebunan",
    "penyuluh pertanian", "ketahanan pangan", "popt",      "medik veteriner",
    "paramedik",          "kelompok tani",    "pupuk",     "panen",
    "holtikultura",       "hortikultura",     "pangan",    "budidaya ikan",
    "dokter hewan",       "kehutanan"};
constexpr const char* kLh[] = {"lingkungan hidup",
                               "dlh",
                               "persampahan",
                               "sampah",
                               "limbah",
                               "tpa",
                               "amdal",
                               "ukl",
                               "upl",
                               "penghijauan",
                               "pertamanan",
                               "polusi",
                               "bank sampah",
                               "kualitas air",
                               "kualitas udara",
                               "kebersihan",
                               "ruang terbuka hijau",
                               "rth"};
constexpr const char* kSosial[] = {"pekerja sosial",
                                   "peksos",
                                   "dinsos",
                                   "dinas sosial",
                                   "bansos",
                                   "bantuan sosial",
                                   "dtks",
                                   "pkh",
                                   "disabilitas",
                                   "lansia",
                                   "anak terlantar",
                                   "rehabilitasi sosial",
                                   "tagana",
                                   "kesejahteraan sosial",
                                   "pendamping sosial",
                                   "fakir miskin"};
constexpr const char* kDagang[] = {
    "perdagangan", "disdag",        "perindustrian", "koperasi",       "umkm",
    "ukm",         "pasar rakyat",  "tera",          "metrologi",      "harga pangan",
    "ikm",         "kewirausahaan", "pelaku usaha",  "promosi produk", "diskop"};
constexpr const char* kHumas[] = {"humas",        "protokol",      "komunikasi publik",
                                  "siaran pers",  "publikasi",     "konten media",
                                  "media sosial", "keprotokolan",  "liputan",
                                  "juru bicara",  "pranata humas", "dokumentasi pimpinan"};
constexpr const char* kSdm[] = {"bkpsdm",           "bkd",     "kepegawaian",      "analis sdm",
                                "sdm aparatur",     "mutasi",  "kenaikan pangkat", "diklat",
                                "disiplin pegawai", "formasi", "pensiun",          "siasn"};
constexpr const char* kRencana[] = {"perencana", "statistisi",    "bappeda",   "bps",
                                    "renja",     "renstra",       "rpjmd",     "rpjpd",
                                    "sakip",     "data sektoral", "satu data", "indikator makro",
                                    "statistik", "musrenbang",    "rkpd",      "evaluasi program"};
constexpr const char* kKeuangan[] = {"bendahara",
                                     "keuangan",
                                     "akuntansi",
                                     "anggaran",
                                     "bpkad",
                                     "bkad",
                                     "spj",
                                     "spp",
                                     "spm",
                                     "sp2d",
                                     "dpa",
                                     "rka",
                                     "realisasi anggaran",
                                     "barang milik daerah",
                                     "bmd",
                                     "aset",
                                     "pengadaan",
                                     "ppk",
                                     "pbj",
                                     "pajak",
                                     "retribusi",
                                     "kas",
                                     "neraca",
                                     "laporan keuangan",
                                     "rekonsiliasi",
                                     "gaji",
                                     "tunjangan"};
constexpr const char* kHukum[] = {
    "hukum",      "peraturan",       "regulasi",      "inspektorat",  "auditor", "audit",
    "pengawasan", "reviu",           "probity",       "gratifikasi",  "spip",    "advokasi",
    "sengketa",   "naskah akademik", "produk hukum",  "perda",        "perwal",  "perbup",
    "penyidik",   "kepatuhan",       "evaluasi akip", "bagian hukum", "legal"};
constexpr const char* kBudaya[] = {
    "budaya",         "kebudayaan",      "museum",     "cagar budaya",    "odcb",
    "wbtb",           "warisan budaya",  "pariwisata", "ekonomi kreatif", "ekraf",
    "kesenian",       "seniman",         "destinasi",  "pameran",         "festival",
    "koleksi museum", "registrasi objek"};
constexpr const char* kLayanan[] = {"pelayanan",
                                    "front office",
                                    "loket",
                                    "kependudukan",
                                    "dukcapil",
                                    "ktp",
                                    "kk",
                                    "akta",
                                    "perizinan",
                                    "ptsp",
                                    "oss",
                                    "pengaduan",
                                    "sp4n",
                                    "lapor",
                                    "masyarakat",
                                    "arsip",
                                    "arsiparis",
                                    "tata usaha",
                                    "surat",
                                    "persuratan",
                                    "administrasi",
                                    "operator",
                                    "pengadministrasi",
                                    "penata layanan",
                                    "kelurahan",
                                    "kecamatan"};

constexpr KeywordTable kDomainTables[] = {
    {1, kDosen},    {0, kGuru},    {2, kKesehatan}, {3, kTi},      {14, kDamkar},
    {18, kSatpol},  {13, kHub},    {10, kPupr},     {11, kTani},   {12, kLh},
    {15, kSosial},  {16, kDagang}, {17, kHumas},    {9, kSdm},     {5, kRencana},
    {4, kKeuangan}, {6, kHukum},   {7, kBudaya},    {8, kLayanan},
};

constexpr const char* kActing[] = {"plt",
                                   "plh",
                                   "pj",
                                   "pjs",
                                   "rangkap",
                                   "pelaksana tugas",
                                   "pelaksana harian",
                                   "penjabat",
                                   "sekaligus",
                                   "tugas tambahan"};

constexpr const char* kLevel0[] = {"kepala dinas",
                                   "kadis",
                                   "kepala badan",
                                   "kaban",
                                   "kepala kantor",
                                   "sekretaris daerah",
                                   "sekda",
                                   "inspektur",
                                   "jpt",
                                   "pimpinan tinggi",
                                   "asisten daerah",
                                   "staf ahli",
                                   "direktur rumah sakit",
                                   "direktur rsud"};
constexpr const char* kLevel4[] = {"camat"};
constexpr const char* kLevel5[] = {"lurah", "kepala desa", "kades"};
constexpr const char* kLevel1[] = {
    "sekretaris dinas",       "sekdin",    "sekretaris badan",     "sekban",
    "sekretaris kecamatan",   "sekcam",    "sekretaris kelurahan", "seklur",
    "sekretaris inspektorat", "sekretaris"};
constexpr const char* kLevel6[] = {"kepala sekolah",
                                   "kepsek",
                                   "kepala puskesmas",
                                   "kapus",
                                   "kapuskes",
                                   "kepala upt",
                                   "kepala uptd",
                                   "ka uptd",
                                   "kepala satuan pendidikan",
                                   "kepala balai",
                                   "kepala laboratorium",
                                   "kepala sanggar"};
constexpr const char* kLevel2[] = {"kepala bidang", "kabid",       "kepala bagian", "kabag",
                                   "administrator", "koordinator", "kepala divisi"};
constexpr const char* kLevel3[] = {"kepala seksi",
                                   "kasi",
                                   "kepala subbagian",
                                   "kasubag",
                                   "kasubbag",
                                   "kepala subbidang",
                                   "kasubid",
                                   "subkoordinator",
                                   "sub koordinator",
                                   "kepala tata usaha",
                                   "ktu"};

constexpr KeywordTable kLeadershipTables[] = {
    {0, kLevel0}, {4, kLevel4}, {5, kLevel5}, {1, kLevel1},
    {6, kLevel6}, {2, kLevel2}, {3, kLevel3},
};

constexpr const char* kDomainLabels[] = {"Guru / Pendidikan",
                                         "Dosen / Widyaiswara",
                                         "Kesehatan / Nakes",
                                         "Teknologi Informasi / SPBE",
                                         "Keuangan / Anggaran / Aset",
                                         "Perencanaan / Statistik",
                                         "Hukum / Pengawasan / Audit",
                                         "Kebudayaan / Pariwisata",
                                         "Pelayanan Publik / Arsip / TU",
                                         "SDM / Kepegawaian",
                                         "PUPR / Teknik Sipil / Tata Ruang",
                                         "Pertanian / Pangan / Perikanan",
                                         "Lingkungan Hidup / Persampahan",
                                         "Perhubungan / Lalu Lintas",
                                         "Damkar / BPBD / Kebencanaan",
                                         "Sosial / Pekerja Sosial",
                                         "Perdagangan / Koperasi / UMKM",
                                         "Humas / Protokol / Komunikasi",
                                         "Satpol PP / Trantibum",
                                         "Umum / Pelaksana"};

constexpr const char* kLevelLabels[] = {
    "Pimpinan OPD (Kadis/Kaban/JPT)",    "Sekretaris Dinas/Badan/Kec/Kel",
    "Kabid / Kabag / Administrator",     "Kasi / Kasubag / Pengawas",
    "Camat / Pimpinan Wilayah",          "Lurah / Pimpinan Kelurahan",
    "Kepala UPTD / Sekolah / Puskesmas", ""};

}  // namespace

std::span<const KeywordTable> domain_tables() {
  return kDomainTables;
}
std::span<const KeywordTable> leadership_tables() {
  return kLeadershipTables;
}
std::span<const char* const> acting_post_keywords() {
  return kActing;
}

const char* domain_label(std::uint8_t domain) {
  return domain < std::size(kDomainLabels) ? kDomainLabels[domain] : kDomainLabels[kDomainGeneral];
}

const char* level_label(std::uint8_t level) {
  return level < std::size(kLevelLabels) ? kLevelLabels[level] : "";
}

std::set<std::string> word_set(std::string_view lowered) {
  std::set<std::string> words;
  std::string current;
  for_each_char(lowered, [&](std::size_t start, std::size_t end, UChar32 c) {
    if (c >= 0 && u_isalnum(c)) {
      current.append(lowered.substr(start, end - start));
    } else if (!current.empty()) {
      words.insert(std::move(current));
      current.clear();
    }
  });
  if (!current.empty()) words.insert(std::move(current));
  return words;
}

bool matches_any_keyword(std::string_view lowered, const std::set<std::string>& words,
                         std::span<const char* const> keywords) {
  for (const char* k : keywords) {
    std::string_view kw(k);
    bool whole_word = kw.find(' ') == std::string_view::npos && kw.size() <= 5;
    if (whole_word ? words.contains(std::string(kw)) : lowered.find(kw) != std::string_view::npos)
      return true;
  }
  return false;
}

ProfileClass classify_profile(std::string_view position, std::string_view text2,
                              std::string_view text3, std::string_view text4,
                              bool is_head_of_office) {
  ProfileClass c;
  std::string joined = std::string(position) + " " + std::string(text2) + " " + std::string(text3) +
                       " " + std::string(text4);
  std::string d = to_lower(joined);
  auto dw = word_set(d);
  for (const auto& t : kDomainTables) {
    if (matches_any_keyword(d, dw, t.keywords)) {
      c.domain = t.code;
      break;
    }
  }
  std::string p = to_lower(position);
  auto pw = word_set(p);
  c.rangkap =
      matches_any_keyword(p, pw, kActing) ||
      (p.size() > 8 && (p.find('/') != std::string::npos || p.find('+') != std::string::npos));
  if (is_head_of_office) {
    c.level = 0;
  } else {
    for (const auto& t : kLeadershipTables) {
      if (matches_any_keyword(p, pw, t.keywords)) {
        c.level = t.code;
        break;
      }
    }
  }
  return c;
}

std::string role_label(const ProfileClass& c) {
  std::string d = domain_label(c.domain);
  if (c.level >= kLevelNone) return c.rangkap ? d + " (Rangkap Tugas)" : d;
  std::string l = level_label(c.level);
  if (c.rangkap) return d + " + Rangkap " + l + " (Plt./Plh./Pj.)";
  if (c.domain == kDomainGeneral) return l;
  return l + " \u00b7 " + d;
}

}  // namespace sembrani::generator
