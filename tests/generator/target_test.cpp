// Targets split into number and unit, the trajectory rule, and its route over real HTTP.
#include <gtest/gtest.h>

#include <string>

#include "generator/target.h"
#include "support/test_app.h"

namespace sembrani::generator {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ParseTargetWithUnit, SplitsNumberAndUnit) {
  struct Case {
    std::string in;
    ParsedTarget out;
  };
  const std::string unit40 = "Laporan Kegiatan Pengelolaan Arsip Dinas";  // 40 characters
  const Case cases[] = {
      {"", {"1", "Dokumen"}},
      {" \t ", {"1", "Dokumen"}},
      {"12 Dokumen", {"12", "Dokumen"}},
      {"  12   Dokumen  ", {"12", "Dokumen"}},
      {"12,5 %", {"12.5", "%"}},
      {"1.000.000 rupiah", {"1.000", ".000 rupiah"}},
      {"100.", {"100", "Dokumen"}},
      {"100,", {"100", "Dokumen"}},
      {"7", {"7", "Dokumen"}},
      {"Dokumen", {"1", "Dokumen"}},
      {".5 laporan", {"1", ".5 laporan"}},
      {"3" + unit40, {"3", "Laporan Kegiatan Pengelol"}},
      {"3 " + unit40, {"3", "Laporan Kegiatan Pengelol"}},
      {unit40, {"1", "Laporan Kegiatan Pengelol"}},
      // Cut by characters, not bytes: 30 two-byte letters keep 25 of them.
      {"2 " + repeat("\xc3\xa9", 30), {"2", repeat("\xc3\xa9", 25)}},
  };
  for (const auto& c : cases) {
    auto got = parse_target_with_unit(c.in);
    EXPECT_EQ(got.number, c.out.number) << "[" << c.in << "]";
    EXPECT_EQ(got.unit, c.out.unit) << "[" << c.in << "]";
  }
}

TEST(RecommendTrajectoryMode, FollowsPercentCountableAndSizeRules) {
  struct Case {
    const char* target;
    const char* unit;
    const char* context;
    const char* mode;
    const char* reason;
  };
  const Case cases[] = {
      {"100", "persen", "", "0", "Satuan persen → Mode Checklist (0)"},
      {"100", " Persen ", "", "0", "Satuan persen → Mode Checklist (0)"},
      {"50", "%", "", "0", "Satuan persen → Mode Checklist (0)"},
      {"1", "Dokumen", "Persentase capaian", "0", "Satuan persen → Mode Checklist (0)"},
      {"12", "Kali", "", "1", "Target berulang (12 Kali) → Mode Terukur (1)"},
      {"1", "Kali", "", "0", "Target kecil (1 Kali) → Mode Checklist (0)"},
      {"2", " Berkas ", "", "1", "Target berulang (2  Berkas ) → Mode Terukur (1)"},
      {"3", "Dokumen", "", "0", "Target kecil (3 Dokumen) → Mode Checklist (0)"},
      {"4", "Dokumen", "", "1", "Target ≥ 4 (4) → Mode Terukur (1)"},
      {"0", "Dokumen", "", "0", "Target kecil (1 Dokumen) → Mode Checklist (0)"},
      {"-5", "Dokumen", "", "0", "Target kecil (1 Dokumen) → Mode Checklist (0)"},
      {"abc", "Dokumen", "", "0", "Target kecil (1 Dokumen) → Mode Checklist (0)"},
      {"", "Dokumen", "", "0", "Target kecil (1 Dokumen) → Mode Checklist (0)"},
      {"inf", "Dokumen", "", "0", "Target kecil (1 Dokumen) → Mode Checklist (0)"},
      {"nan", "Kali", "", "0", "Target kecil (1 Kali) → Mode Checklist (0)"},
      {"2,5", "Dokumen", "", "0", "Target kecil (2.5 Dokumen) → Mode Checklist (0)"},
      {" 2,5 ", "Kali", "", "1", "Target berulang (2.5 Kali) → Mode Terukur (1)"},
      {"1e3", "Dokumen", "", "1", "Target ≥ 4 (1000) → Mode Terukur (1)"},
      {"1.000.000", "rupiah", "", "0", "Target kecil (1 rupiah) → Mode Checklist (0)"},
      {"5", "Laporan Data", "", "1", "Target berulang (5 Laporan Data) → Mode Terukur (1)"},
      {"2", "Unit Kerja", "", "1", "Target berulang (2 Unit Kerja) → Mode Terukur (1)"},
  };
  for (const auto& c : cases) {
    json got = recommend_trajectory_mode(c.target, c.unit, c.context);
    EXPECT_EQ(got, (json{{"is_trajectory", c.mode}, {"reason", c.reason}}))
        << c.target << " / " << c.unit;
  }
}

TEST(RecommendTrajectoryRoute, AnswersOneAdvicePerKeyOverHttp) {
  testing::TestApp app;
  struct Case {
    json body;
    json recommendations;
  };
  const json large = {{"is_trajectory", "1"}, {"reason", "Target ≥ 4 (12) → Mode Terukur (1)"}};
  const json small = {{"is_trajectory", "0"},
                      {"reason", "Target kecil (1 Dokumen) → Mode Checklist (0)"}};
  const Case cases[] = {
      {json::object(), json::object()},
      {{{"items", 5}}, json::object()},
      {json::array(), json::object()},
      {{{"items", json::array()}}, json::object()},
      // The target splits into number and unit; target_renaksi and satuan_renaksi win when they
      // are texts, an empty one included.
      {{{"items",
         {{{"key", "0:0"}, {"target", "12 Dokumen"}},
          {{"key", "0:1"},
           {"target", "12 Dokumen"},
           {"target_renaksi", "3"},
           {"satuan_renaksi", "Kali"}},
          {{"key", "1:0"}, {"target", "12 Dokumen"}, {"target_renaksi", ""}},
          {{"key", "1:1"}, {"target", "2 Dokumen"}, {"deskripsi", "Persentase layanan"}},
          {{"key", "1:2"}, {"target", 12}, {"satuan_renaksi", 7}}}}},
       {{"0:0", large},
        {"0:1",
         {{"is_trajectory", "1"}, {"reason", "Target berulang (3 Kali) → Mode Terukur (1)"}}},
        {"1:0", small},
        {"1:1", {{"is_trajectory", "0"}, {"reason", "Satuan persen → Mode Checklist (0)"}}},
        {"1:2", small}}},
      // Elements without a key share the empty key; the last one stays. A non-object element is
      // an element without members.
      {{{"items", {{{"target", "12"}}, 42}}}, {{"", small}}},
  };
  for (const auto& c : cases) {
    auto res = app.post_json("/api/ai/recommend-trajectory", c.body);
    ASSERT_EQ(res.status, 200) << c.body.dump();
    EXPECT_EQ(json::parse(res.body), (json{{"ok", true},
                                           {"source", "rule-engine"},
                                           {"model", nullptr},
                                           {"recommendations", c.recommendations}}))
        << c.body.dump();
  }
  auto bad = app.send("POST", "/api/ai/recommend-trajectory", "{nope",
                      {{"Content-Type", "application/json"}});
  EXPECT_EQ(bad.status, 400);
}

}  // namespace
}  // namespace sembrani::generator
