#include "generator/ai_prompt.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "util/text.h"

namespace sembrani::generator {

namespace {

struct ContextMember {
  const char* key;
  const char* label;
};
constexpr std::array<ContextMember, 5> kContextMembers = {{
    {"jabatan", "Jabatan pegawai"},
    {"jenis_jabatan", "Jenis jabatan"},
    {"unit_kerja", "Unit kerja"},
    {"unor_induk", "Unit induk"},
    {"instansi", "Instansi"},
}};

constexpr std::array<ContextMember, 3> kContextFlags = {{
    {"is_guru",
     "Konteks khusus: Guru/Pendidik — gunakan istilah modul ajar, asesmen, refleksi "
     "pembelajaran, dan Ruang GTK."},
    {"is_kadis",
     "Konteks khusus: Pimpinan Kepala OPD / Kadis — sertakan koordinasi strategis, disposisi, "
     "pembinaan jajaran, dan evaluasi capaian kinerja organisasi."},
    {"is_rangkap",
     "Konteks khusus: Rangkap jabatan (Plt./Plh./Pj.) — padukan tugas pokok jabatan definitif "
     "dengan koordinasi, paraf/persetujuan, dan pengawasan tugas tambahan."},
}};

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\n";
    out += lines[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> ai_prompt_context(const json& profile) {
  std::vector<std::string> lines;
  if (!profile.is_object()) return lines;
  for (const auto& m : kContextMembers) {
    std::string value = trim(text_of(profile, m.key).value_or(""));
    if (!value.empty()) lines.push_back(fmt::format("{}: {}", m.label, value));
  }
  for (const auto& f : kContextFlags)
    if (bool_of(profile, f.key).value_or(false)) lines.push_back(f.label);
  return lines;
}

std::string skp_prompt(std::int64_t year, std::string_view position, std::string_view unit,
                       const json& profile, const std::optional<std::string>& reference) {
  std::vector<std::string> lines{fmt::format(kSkpPromptHead, year, position, unit)};
  for (auto& l : ai_prompt_context(profile)) lines.push_back(std::move(l));
  if (reference && !trim(*reference).empty())
    lines.push_back(fmt::format(kSkpPromptReference, take_chars(*reference, kReferenceMaxChars)));
  lines.push_back(kSkpPromptShape);
  return join_lines(lines);
}

std::string templates_prompt(std::uint64_t n, const json& profile, const json& renaksis) {
  std::vector<std::string> lines{kTemplatesPromptHead};
  for (auto& l : ai_prompt_context(profile)) lines.push_back(std::move(l));
  lines.push_back(fmt::format(kTemplatesPromptAsk, n));
  lines.push_back(kTemplatesPromptShape);
  if (renaksis.is_array())
    for (const auto& row : renaksis)
      lines.push_back(fmt::format(kTemplatesPromptRow, text_of(row, "id").value_or(""),
                                  text_of(row, "rhk_text").value_or(""),
                                  text_of(row, "deskripsi").value_or("")));
  return join_lines(lines);
}

std::uint64_t template_count(const json* count) {
  std::optional<std::uint64_t> n;
  if (count && count->is_number_unsigned()) {
    n = count->get<std::uint64_t>();
  } else if (count && count->is_number_integer()) {
    if (count->get<std::int64_t>() >= 0) n = static_cast<std::uint64_t>(count->get<std::int64_t>());
  } else if (count && count->is_string()) {
    std::string_view text = count->get_ref<const std::string&>();
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t v = 0;
    bool digits = !text.empty();
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size()) n = v;
    }
  }
  std::uint64_t used = n.value_or(kDefaultTemplateCount);
  return std::clamp(used, kMinTemplateCount, kMaxTemplateCount);
}

std::optional<json> parse_ai_json(std::string_view answer) {
  std::string text = trim(answer);
  if (text.starts_with("```")) {
    // The fence line goes; a fence with no line break after it loses nothing here, so an answer
    // fenced on one line is still read by its braces below.
    if (auto nl = text.find('\n'); nl != std::string::npos) text = text.substr(nl + 1);
    if (auto fence = text.rfind("```"); fence != std::string::npos) text.resize(fence);
    text = trim(text);
  }
  if (auto whole = parse_json(text)) return whole;
  auto open = text.find('{');
  auto close = text.rfind('}');
  if (open != std::string::npos && close != std::string::npos && open < close)
    return parse_json(std::string_view(text).substr(open, close - open + 1));
  return std::nullopt;
}

json local_template_variants(const json& renaksis, std::uint64_t n, std::string_view position,
                             std::string_view unit, bool is_head_of_office,
                             const Classifier& classify) {
  json out = json::object();
  if (!renaksis.is_array()) return out;
  for (const auto& row : renaksis) {
    std::string id = text_of(row, "id").value_or("");
    if (!row.is_object() || id.empty()) continue;
    std::string topic = text_of(row, "deskripsi").value_or("");
    std::string fallback = text_of(row, "rhk_text").value_or("");
    json lines = json::array();
    for (std::uint64_t i = 0; i < n; ++i)
      lines.push_back(
          generate_activity_text(classify, topic, fallback, position, unit, i, is_head_of_office));
    out[id] = std::move(lines);
  }
  return out;
}

}  // namespace sembrani::generator
