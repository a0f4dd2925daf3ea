// The employee profile built from the three e-Kinerja answers.
#include <gtest/gtest.h>

#include "app/connect_routes.h"

namespace sembrani::app {
namespace {

TEST(EmployeeProfile, BuilderTable) {
  struct Case {
    const char* what;
    ProfileSources sources;
    json stored;  // members of the stored form that must hold
    json full;    // members of the full form that must hold
  };
  const Case cases[] = {
      {"detail wins over the short profile; blanks and numbers are skipped",
       {{{"jabatan_nama", "Pengawas"}, {"unor_nama", "Dinas A"}, {"nip", "1"}},
        {{"jabatan_nama", "   "},
         {"nama_jabatan", "  Guru Ahli Muda "},
         {"golongan", 3},
         {"gol_ruang", "III/c"},
         {"unor_nama", ""},
         {"instansi_kerja_nama", "Pemkab"}},
        nullptr},
       {{"jabatan", "Guru Ahli Muda"},
        {"golongan", "III/c"},
        {"unit_kerja", "Dinas A"},
        {"instansi", "Pemkab"},
        {"is_guru", true},
        {"is_kadis", false},
        {"is_struktural", false},
        {"role_label", "Guru / Pendidikan"}},
       {{"jabatan", "Guru Ahli Muda"}, {"nip", "1"}, {"golongan", "III/c"}}},
      {"head of office through data.is_kadis \"1\"",
       {{{"jabatan_nama", "Staf"}}, json::object(), {{"data", {{"is_kadis", "1"}}}}},
       {{"is_kadis", true},
        {"is_struktural", true},
        {"role_label", "Pimpinan OPD (Kadis/Kaban/JPT)"}},
       {{"is_kadis", true}}},
      {"head-of-office answers that are not true",
       {{{"jabatan_nama", "Staf"}},
        json::object(),
        {{"is_kadis", 0}, {"data", {{"is_kadis", "0"}}}}},
       {{"is_kadis", false}, {"is_struktural", false}},
       {{"is_kadis", false}}},
      {"the bare answer true",
       {json::object(), json::object(), true},
       {{"is_kadis", true}},
       {{"is_kadis", true}}},
      {"level 0 from the position makes is_kadis",
       {{{"jabatan_nama", "Kepala Dinas Pendidikan"}}, json::object(), false},
       {{"is_kadis", true}, {"is_struktural", true}},
       {{"is_kadis", true}}},
      {"stored form falls back to pegawai_jabatan, the full form does not",
       {{{"pegawai_jabatan", "Plt. Camat"}}, {{"golongan_akhir", "IV/a"}}, nullptr},
       {{"jabatan", "Plt. Camat"},
        {"golongan", ""},
        {"is_rangkap", true},
        {"role_label", "Umum / Pelaksana + Rangkap Camat / Pimpinan Wilayah (Plt./Plh./Pj.)"}},
       {{"jabatan", ""},
        {"golongan", "IV/a"},
        {"is_rangkap", false},
        {"role_label", "Umum / Pelaksana"}}},
      {"names, titles, rank and superior in the full form only",
       {{{"nama", "Budi"}},
        {{"nip_baru", "1985"},
         {"gelar_depan", "Dr."},
         {"gelar_belakang", "M.Pd"},
         {"pangkat_nama", "Pembina"},
         {"kedudukan_pns_nama", "Aktif"},
         {"tmt_jabatan", "2020-01-01"},
         {"pegawai_atasan_nama", "Siti"},
         {"jabatan_atasan", "Kepala"},
         {"induk_unor_nama", "Induk"}},
        nullptr},
       {{"unor_induk", "Induk"}},
       {{"nama", "Budi"},
        {"nip", "1985"},
        {"gelar_depan", "Dr."},
        {"gelar_belakang", "M.Pd"},
        {"pangkat", "Pembina"},
        {"status_pegawai", "Aktif"},
        {"tmt_jabatan", "2020-01-01"},
        {"atasan_nama", "Siti"},
        {"atasan_jabatan", "Kepala"},
        {"unor_induk", "Induk"}}},
      {"nothing at all",
       {},
       {{"jabatan", ""},
        {"is_guru", false},
        {"is_struktural", false},
        {"role_label", "Umum / Pelaksana"}},
       {{"nama", ""}, {"role_label", "Umum / Pelaksana"}}},
  };
  for (const auto& c : cases) {
    json stored = build_stored_profile(c.sources, "2026-12-31T00:00:00.000000+00:00");
    json full = build_full_profile(c.sources);
    for (const auto& [k, v] : c.stored.items()) EXPECT_EQ(stored[k], v) << c.what << ": " << k;
    for (const auto& [k, v] : c.full.items()) EXPECT_EQ(full[k], v) << c.what << ": " << k;
    // Each form carries only its own members.
    EXPECT_EQ(stored["synced_at"], "2026-12-31T00:00:00.000000+00:00") << c.what;
    for (const char* only_full : {"nama", "nip", "pangkat", "atasan_nama", "status_pegawai"})
      EXPECT_FALSE(stored.contains(only_full)) << c.what << ": " << only_full;
    for (const char* only_stored : {"is_guru", "synced_at"})
      EXPECT_FALSE(full.contains(only_stored)) << c.what << ": " << only_stored;
    EXPECT_EQ(stored.size(), 12u) << c.what;
    EXPECT_EQ(full.size(), 19u) << c.what;
  }
}

TEST(EmployeeProfile, DetailWrappedInDataOrNotGivesTheSameRecord) {
  json detail = {{"jabatan_nama", "Perawat"}, {"unor_nama", "Puskesmas"}};
  EXPECT_EQ(unwrap_detail({{"data", detail}}), detail);
  EXPECT_EQ(unwrap_detail(detail), detail);
}

}  // namespace
}  // namespace sembrani::app
