// What the AI routes send to Gemini and how they read its answer, and the built-in variants that
// answer instead: the employee context lines of a stored profile, the two prompts, the reader
// of an answer that should be JSON, and the rule-based sentence variants per action plan. Pure;
// safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/sentence.h"
#include "util/json.h"

namespace sembrani::generator {

inline constexpr std::uint64_t kDefaultTemplateCount = 10;
inline constexpr std::uint64_t kMinTemplateCount = 3;
inline constexpr std::uint64_t kMaxTemplateCount = 15;
inline constexpr std::size_t kReferenceMaxChars = 5000;

inline constexpr const char* kSkpPromptHead =
    "Kamu adalah ahli penyusunan SKP ASN Indonesia (PermenPANRB 6/2022) tahun {}. Jabatan: {} | "
    "Unit: {}.";
inline constexpr const char* kSkpPromptReference = "Referensi user:\n{}";
inline constexpr const char* kSkpPromptShape =
    "Kembalikan HANYA JSON valid: { \"rhks\": [{ \"jenis\": \"utama\", \"deskripsi\": \"...\", "
    "\"indikators\": [{ \"aspek\": \"kuantitas\", \"deskripsi\": \"...\", \"target\": \"4 "
    "Dokumen\", \"is_trajectory\": \"1\", \"trajectory_reason\": \"...\" }] }], \"lampiran\": { "
    "\"dukungan\": \"...\", \"pertanggungjawaban\": \"...\", \"konsekuensi\": \"...\" } }";
inline constexpr const char* kTemplatesPromptHead =
    "Kamu adalah asisten administrasi ASN Indonesia.";
inline constexpr const char* kTemplatesPromptAsk =
    "Buatkan {} variasi kalimat kegiatan harian yang natural, konkret, profesional, berbeda-beda "
    "(maks 180 karakter) untuk setiap Rencana Aksi berikut.";
inline constexpr const char* kTemplatesPromptShape =
    "Kembalikan HANYA JSON valid tanpa markdown: { \"<renaksi_id>\": [\"kegiatan 1\", ...] }.";
inline constexpr const char* kTemplatesPromptRow =
    "- renaksi_id=\"{}\" | RHK=\"{}\" | Deskripsi=\"{}\"";

// The employee context of a stored profile: "{label}: {value}" for each text member that is not
// blank (position, position type, unit, parent unit, agency), then one fixed line for each of
// is_guru, is_kadis and is_rangkap that is the boolean true. Not an object: no lines.
std::vector<std::string> ai_prompt_context(const json& profile);

// The prompt of an SKP proposal; `reference` is used when it is not blank (its first 5000
// characters, untrimmed).
std::string skp_prompt(std::int64_t year, std::string_view position, std::string_view unit,
                       const json& profile, const std::optional<std::string>& reference);
// The prompt of n sentence variants for each action-plan row (every row listed, also one
// without an id).
std::string templates_prompt(std::uint64_t n, const json& profile, const json& renaksis);

// The variants per action plan a request asks for: a non-negative whole number, or a text of
// decimal digits with an optional leading "+"; anything else 10; then bounded to 3..15.
std::uint64_t template_count(const json* count);

// An answer that should be JSON: trimmed, a fence line (up to its line break, when it has one)
// and the closing fence dropped, then the whole text, else the text from its first "{" to its
// last "}". None when neither parses.
std::optional<json> parse_ai_json(std::string_view answer);

// {renaksi id: [n sentences]} for every row that is an object with a non-empty text id (a later
// row of the same id replaces the earlier one); sentence i is the built-in sentence of variant i.
json local_template_variants(const json& renaksis, std::uint64_t n, std::string_view position,
                             std::string_view unit, bool is_head_of_office,
                             const Classifier& classify);

}  // namespace sembrani::generator
