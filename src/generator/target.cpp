/*
 * Turns a target text into a number and a unit, then a number, unit and context into a trajectory
 * mode with its reason. The route chains the two steps for each item, letting explicit action-plan
 * values replace the parsed ones. Odd input falls back to defaults instead of an error.
 */
#include "generator/target.h"

#include <fmt/format.h>

#include <array>

#include "generator/number.h"
#include "http/reply.h"
#include "http/request.h"
#include "util/text.h"

namespace sembrani::generator {

namespace {

// Units that name things counted one by one, so that a target of two or more of them is a
// measured trajectory. Matched as substrings of the lower-cased unit, in this order.
constexpr std::array<std::string_view, 13> kCountableUnits = {
    "kali",    "berkas", "pasien", "siswa", "kegiatan", "surat", "transaksi",
    "layanan", "orang",  "unit",   "titik", "objek",    "data",
};

// The placeholders must match the arguments at the call: fmt::runtime skips the compile-time
// check, and a missing argument throws.
constexpr const char* kReasonPercent = "Satuan persen → Mode Checklist (0)";
constexpr const char* kReasonRepeated = "Target berulang ({} {}) → Mode Terukur (1)";
constexpr const char* kReasonLarge = "Target ≥ 4 ({}) → Mode Terukur (1)";
constexpr const char* kReasonSmall = "Target kecil ({} {}) → Mode Checklist (0)";

json advice(const char* mode, std::string reason) {
  return json{{"is_trajectory", mode}, {"reason", std::move(reason)}};
}

}  // namespace

ParsedTarget parse_target_with_unit(std::string_view target) {
  std::string text = trim(target);
  if (text.empty()) return {kDefaultTargetNumber, kDefaultUnit};
  size_t n = leading_number_length(text);
  if (n == 0) return {kDefaultTargetNumber, take_chars(text, kUnitMaxChars)};
  std::string number = text.substr(0, n);
  // Commas become points first, since the next loop strips points only: "12, Dokumen" gives "12,"
  // then "12." then "12". The leading digit keeps the number from becoming empty.
  for (char& c : number)
    if (c == ',') c = '.';
  while (number.ends_with('.')) number.pop_back();
  std::string unit = take_chars(trim(std::string_view(text).substr(n)), kUnitMaxChars);
  if (unit.empty()) unit = kDefaultUnit;
  return {std::move(number), std::move(unit)};
}

json recommend_trajectory_mode(std::string_view target, std::string_view unit,
                               std::string_view context) {
  double t = 1;
  // An unreadable, zero or negative target keeps t at 1, and the reason then shows 1 too.
  if (auto v = parse_decimal(trim(target)); v && *v > 0) t = *v;
  std::string s = to_lower(trim(unit));
  std::string c = to_lower(context);
  std::string shown = shortest_decimal(t);

  // Percent is tested first, so "50 %" is a checklist despite its size. After it, "2 Kali" is
  // measured as countable, "3 Dokumen" is not, and "4 Dokumen" is by size alone.
  if (s.find("persen") != std::string::npos || s.find('%') != std::string::npos ||
      c.find("persentase") != std::string::npos)
    return advice("0", kReasonPercent);
  if (t >= 2) {
    for (auto word : kCountableUnits)
      if (s.find(word) != std::string::npos)
        return advice("1", fmt::format(fmt::runtime(kReasonRepeated), shown, unit));
  }
  if (t >= 4) return advice("1", fmt::format(fmt::runtime(kReasonLarge), shown));
  return advice("0", fmt::format(fmt::runtime(kReasonSmall), shown, unit));
}

http::Reply handle_recommend_trajectory(const http::Request& req) {
  auto body = http::read_json_body(req);
  if (!body) return std::move(body).error();
  json recommendations = json::object();
  if (const json* items = list_of(*body, "items")) {
    for (const json& item : *items) {
      std::string key = text_of(item, "key").value_or("");
      ParsedTarget parsed = parse_target_with_unit(text_of(item, "target").value_or("1"));
      // Each override acts alone: target "12 Kali" with target_renaksi "3" is judged as 3 Kali.
      std::string target = text_of(item, "target_renaksi").value_or(parsed.number);
      std::string unit = text_of(item, "satuan_renaksi").value_or(parsed.unit);
      std::string context = text_of(item, "deskripsi").value_or("");
      // Items sharing a key overwrite one another, the last one staying; items without a key share
      // "".
      recommendations[key] = recommend_trajectory_mode(target, unit, context);
    }
  }
  return http::json_ok({{"source", "rule-engine"},
                        {"model", nullptr},
                        {"recommendations", std::move(recommendations)}});
}

}  // namespace sembrani::generator
