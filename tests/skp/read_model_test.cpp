// The pure parts of the read model: period ids, the flat evidence list, and the summary over
// reads answered from a table (no service at all).
#include <gtest/gtest.h>

#include <map>

#include "skp/read_model.h"

namespace sembrani::skp {
namespace {

TEST(ExtractPeriodeId, TakesWhatFollowsTheFirstHyphen) {
  struct Case {
    std::string_view in, out;
  };
  for (auto [in, out] : {Case{"2026-1", "1"}, Case{"2026-TW-3", "TW-3"}, Case{"2026", "2026"},
                         Case{"2026-", ""}, Case{"-", ""}, Case{"", ""}})
    EXPECT_EQ(extract_periode_id(in), out) << in;
}

json rhk(json members) {
  json r = {{"rhk_id", "r1"}};
  for (auto& [k, v] : members.items()) r[k] = v;
  return r;
}

TEST(FlattenSkpItems, OneItemPerPlaceKindIndicatorAndLink) {
  struct Case {
    const char* name;
    json kinerja;
    json items;
  };
  auto ra = [](json ind, json id, const char* name, const char* link,
               const char* bagian = "individu", json rhk_id = "r1") {
    return json{{"source", "renaksi"},     {"bagian", bagian}, {"skp_rhk_id", rhk_id},
                {"skp_indikator_id", ind}, {"renaksi_id", id}, {"eviden", name},
                {"bukti_eviden", link}};
  };
  auto ind = [](json ind, json id, const char* name, const char* link,
                const char* bagian = "individu") {
    return json{{"source", "indikator"},   {"bagian", bagian}, {"skp_rhk_id", "r1"},
                {"skp_indikator_id", ind}, {"eviden_id", id},  {"eviden", name},
                {"bukti_eviden", link}};
  };
  const std::vector<Case> cases = {
      {"links differing in case and blanks merge; the first one is kept as it came",
       json::array({rhk(
           {{"indikators",
             json::array(
                 {{{"id", "i1"},
                   {"rencana_aksi",
                    json::array({{{"id", "a"}, {"bukti_eviden", " HTTPS://X.example/A "}},
                                 {{"id", "b"}, {"bukti_eviden", "https://x.example/a"}}})}}})}})}),
       json::array({ra("i1", "a", "Bukti dukung", " HTTPS://X.example/A ")})},
      {"a name without a link; the same name again is dropped",
       json::array(
           {rhk({{"indikators",
                  json::array({{{"id", "i1"},
                                {"eviden", json::array({{{"id", 1}, {"eviden", "Foto"}},
                                                        {{"id", 2}, {"eviden", " foto"}}})}}})}})}),
       json::array({ind("i1", 1, "Foto", "")})},
      {"an empty name shows as Bukti dukung; a missing id is null",
       json::array({rhk(
           {{"indikators",
             json::array({{{"id", "i1"},
                           {"eviden",
                            json::array({{{"eviden", ""}, {"bukti_eviden", "https://e"}}})}}})}})}),
       json::array({ind("i1", nullptr, "Bukti dukung", "https://e")})},
      {"a work-result plan without an indicator takes the first one's and merges with it",
       json::array({rhk(
           {{"rencana_aksi", json::array({{{"id", "a"}, {"bukti_eviden", "https://l"}}})},
            {"indikators",
             json::array({{{"id", "i1"},
                           {"rencana_aksi",
                            json::array({{{"id", "b"}, {"bukti_eviden", "https://L"}}})}}})}})}),
       json::array({ra("i1", "a", "Bukti dukung", "https://l")})},
      {"the same link on two indicators and on both place kinds stays apart",
       json::array({rhk(
           {{"indikators",
             json::array(
                 {{{"id", "i1"},
                   {"eviden", json::array({{{"id", 1}, {"bukti_eviden", "https://l"}}})},
                   {"rencana_aksi", json::array({{{"id", "a"}, {"bukti_eviden", "https://l"}}})}},
                  {{"id", "i2"},
                   {"eviden", json::array({{{"id", 2}, {"bukti_eviden", "https://l"}}})}}})}})}),
       json::array({ind("i1", 1, "Bukti dukung", "https://l"),
                    ra("i1", "a", "Bukti dukung", "https://l"),
                    ind("i2", 2, "Bukti dukung", "https://l")})},
      {"bagian: the work result's, else individu; evidence keeps its own",
       json::array({json{
           {"bagian", 3},
           {"indikators",
            json::array(
                {{{"id", 7},
                  {"eviden",
                   json::array({{{"id", 1}, {"bukti_eviden", "https://l"}, {"bagian", "atasan"}}})},
                  {"rencana_aksi", json::array({{{"id", "a"}, {"eviden", "x"}}})}}})}}}),
       json::array({json{{"source", "indikator"},
                         {"bagian", "atasan"},
                         {"skp_rhk_id", nullptr},
                         {"skp_indikator_id", nullptr},
                         {"eviden_id", 1},
                         {"eviden", "Bukti dukung"},
                         {"bukti_eviden", "https://l"}},
                    ra(nullptr, "a", "x", "", "individu", nullptr)})},
      {"a link of blanks counts: one item under an empty link part",
       json::array({rhk(
           {{"indikators",
             json::array({{{"id", "i1"},
                           {"eviden", json::array({{{"id", 1}, {"bukti_eviden", "  "}},
                                                   {{"id", 2}, {"bukti_eviden", "\t"}}})}}})}})}),
       json::array({ind("i1", 1, "Bukti dukung", "  ")})},
      {"what is not an object or a list is skipped",
       json::array({1, "x",
                    rhk({{"indikators", json::array({5, {{"id", "i1"}, {"eviden", "no list"}}})},
                         {"rencana_aksi", json::object()}})}),
       json::array()},
      {"not a list", json::object(), json::array()},
  };
  for (const auto& c : cases) EXPECT_EQ(flatten_skp_items(c.kinerja), c.items) << c.name;
}

// Reads answered from a table by path; a path not in it fails as the service being down.
SummaryRead table(std::map<std::string, json> answers, std::vector<std::string>* seen = nullptr) {
  return [answers = std::move(answers), seen](const std::string& path) -> cdp::KinerjaResult<json> {
    if (seen) seen->push_back(path);
    auto it = answers.find(path);
    if (it == answers.end()) return cdp::kinerja_fail(cdp::FailureKind::ServiceDown, "down");
    return cdp::KinerjaResult<json>(it->second);
  };
}

TEST(BuildSkpSummary, FallsBackToTheAssessmentsInfoAndTheFirstPeriodsCount) {
  std::vector<std::string> seen;
  auto read = table(
      {{"/api/skp/s/navigasi_periode", json::array({"not an object",
                                                    {{"periode", "2026-1"},
                                                     {"jenis_periode", "Final"},
                                                     {"is_kinerja_harian", "1"},
                                                     {"nama", 5},
                                                     {"periode_awal", json::array()}}})},
       {"/api/skp/s/penilaian?master=1",
        {{"info", {{"tahun", "2026"}, {"is_pmm", true}, {"status", 3}, {"status_rgtk", 3}}},
         {"penilaian_bawahan", "not a list"}}},
       {"/api/skp/s/penilaian//eviden?master=1", {{"kinerja", json::array({1, 2, 3})}}},
       {"/api/skp/s/penilaian/2026-1/eviden?master=1",
        {{"info", {{"deadline", nullptr}}}, {"kinerja", json::array({json::object()})}}},
       {"/api/daily_activity?periode_id=1&skp_id=s",
        {{"activities", json::array({{{"date", "d1"}}, {{"date", "d1"}}, 5, {{"date", 7}}})}}}},
      &seen);
  auto summary = build_skp_summary(read, "s");
  ASSERT_TRUE(summary) << summary.error().message;
  const json& periods = (*summary)["periods"];
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0]["periode"], "");
  EXPECT_EQ(periods[0]["nama"], nullptr);
  EXPECT_EQ(periods[0]["stats"]["rhkCount"], 3);
  // "Final" is not "final": plans and daily activities are read for it.
  EXPECT_EQ(periods[1]["is_kinerja_harian"], true);
  EXPECT_EQ(periods[1]["jenis_periode"], "Final");
  EXPECT_EQ(periods[1]["nama"], nullptr);  // a member of another type counts as absent
  EXPECT_EQ(periods[1]["periode_awal"], nullptr);
  EXPECT_EQ(periods[1]["deadline"], nullptr);
  EXPECT_EQ(periods[1]["stats"]["dailyCount"], 4);
  EXPECT_EQ(periods[1]["stats"]["dailyDays"], 1);
  EXPECT_EQ((*summary)["skpMeta"], (json{{"id", "s"},
                                         {"tahun", "2026"},
                                         {"status", nullptr},
                                         {"pendekatan", nullptr},
                                         {"status_rgtk", 3},
                                         {"jabatan", nullptr},
                                         {"unit_kerja", nullptr},
                                         {"is_pmm", true},
                                         {"rhkCount", 3}}));
  EXPECT_EQ(seen.size(), 8u);  // 3 + 2 for the keyless period + 3 for the daily one
}

TEST(BuildSkpSummary, WithoutPeriodsTakesTheDetailsCountOrZero) {
  auto with_detail =
      build_skp_summary(table({{"/api/skp/s/navigasi_periode", json::object()},
                               {"/api/skp/s?master=1", {{"kinerja", json::array({1, 2})}}}}),
                        "s");
  ASSERT_TRUE(with_detail);
  EXPECT_EQ((*with_detail)["periods"], json::array());
  EXPECT_EQ((*with_detail)["penilaian"], json::object());
  EXPECT_EQ((*with_detail)["skpMeta"]["rhkCount"], 2);

  auto bare = build_skp_summary(table({{"/api/skp/s/navigasi_periode", json::array()}}), "s");
  ASSERT_TRUE(bare);
  EXPECT_EQ((*bare)["skpMeta"]["rhkCount"], 0);

  auto failed = build_skp_summary(table({}), "s");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "down");
}

}  // namespace
}  // namespace sembrani::skp
