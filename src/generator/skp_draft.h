// The built-in SKP proposal: the stand-in for Gemini when no key is configured or its answer is
// unusable. With the RHK entries the builder already holds it normalises them; without, it
// proposes a small SKP from templates chosen by the employee's classification. Pure: constant
// tables, no clock, storage or network. Safe from any thread.
#pragma once

#include <string_view>

#include "util/json.h"

namespace sembrani::generator {

inline constexpr const char* kLampiranDukungan =
    "Dukungan sumber daya manusia, anggaran kegiatan, sarana prasarana kantor, dan perangkat "
    "teknologi informasi.";
inline constexpr const char* kLampiranPertanggungjawaban =
    "Laporan kinerja disampaikan secara periodik triwulanan beserta bukti dukung terverifikasi "
    "melalui e-Kinerja BKN.";
inline constexpr const char* kLampiranKonsekuensi =
    "Pencapaian ekspektasi mendapatkan apresiasi sesuai ketentuan; ketidaktercapaian menjadi "
    "bahan evaluasi pembinaan.";

// {"rhks": [...], "lampiran": {dukungan, pertanggungjawaban, konsekuensi}}. `existing_rhks` is
// the list the builder holds (not an array counts as empty). Never fails.
json local_skp_generator(const json& existing_rhks, std::string_view position,
                         std::string_view unit, bool is_head_of_office);

}  // namespace sembrani::generator
