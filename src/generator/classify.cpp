#include "generator/classify.h"

#include <unicode/uchar.h>

#include <array>

#include "generator/classify_tables.h"
#include "util/text.h"

namespace sembrani::generator {

namespace {

using tables::kActing;
using tables::kDomainTables;
using tables::kLeadershipTables;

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
