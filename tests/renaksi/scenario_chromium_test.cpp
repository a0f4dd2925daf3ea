// One user's round through the local routes on the page road: every e-Kinerja call runs as a
// fetch in headless Chromium on the fake's signed-in page, against the model of one employee.
#include <gtest/gtest.h>

#include "fakes/chromium.h"
#include "support/ekinerja_app.h"

namespace sembrani {
namespace {

using testing::EkinerjaApp;

// Takes one plan, its evidence and a realisation through create, edit, recalculate and delete,
// with the service calls sent from a browser page. The fake serves the page, the browser opens it,
// and the app is pointed at the browser's port before the test body runs. The body is one ordered
// story: ids returned by the creating calls feed the later edits and deletes, so its steps depend
// on their order. Statistics are read before, between and after the writes, and the plan and
// evidence counts must end where they began.
const char* kSkp = "skp-2026";
const char* kDailyPeriod = "2026-3-h";

class PageRoad : public ::testing::Test {
 protected:
  // Runs after both members are built, so the browser's port is already known here.
  void SetUp() override { e.use_port(browser.port()); }

  // Gives null when the period isn't listed, so the count checks that use it fail instead of
  // reading another period.
  json period_stats() {
    auto res = e.call("GET", std::string("/api/summary?skpId=") + kSkp);
    EXPECT_EQ(res.status, 200) << res.text;
    for (const auto& p : res.body["periods"])
      if (p["periode"] == kDailyPeriod) return p["stats"];
    return nullptr;
  }

  // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  // The call meant to be refused goes through e.call directly.
  json write(const char* method, const char* path, json body) {
    auto res = e.call(method, path, body);
    EXPECT_EQ(res.status, 200) << method << " " << path << ": " << res.text;
    return res.body["data"];
  }

  // Must stay declared before browser, whose initialiser reads the fake's origin; members are
  // built in declaration order and destroyed in reverse.
  EkinerjaApp e;
  fakes::Chromium browser{e.fake.origin() + "/skp"};
};

TEST_F(PageRoad, PlanEvidenceRealisationRecalculationAndDeletes) {
  json before = period_stats();
  ASSERT_EQ(before["renaksiCount"], 1);
  ASSERT_EQ(before["evidenCount"], 1);

  json added = write("POST", "/api/rencana-aksi",
                     {{"skpId", kSkp},
                      {"periode", kDailyPeriod},
                      {"item",
                       {{"deskripsi", "Menyusun soal penilaian harian"},
                        {"skp_rhk_id", "rhk-2"},
                        {"skp_indikator_id", "ind-3"},
                        {"target_renaksi", 4},
                        {"satuan_renaksi", "Dokumen"},
                        {"is_trajectory", 1}}}});
  const std::string id = added["id"].get<std::string>();

  auto plans =
      e.call("GET", std::string("/api/rencana-aksi?skpId=") + kSkp + "&periode=" + kDailyPeriod);
  ASSERT_EQ(plans.status, 200) << plans.text;
  // Positions 1 and 0 are where the fixture puts rhk-2 and its indicator ind-3, the pair the plan
  // was added under.
  const json& on_ind3 = plans.body["data"]["rencana_aksi"][1]["indikators"][0]["rencana_aksi"];
  ASSERT_EQ(on_ind3.size(), 1u);
  EXPECT_EQ(on_ind3[0]["id"], id);
  EXPECT_EQ(on_ind3[0]["target"], "4");
  EXPECT_EQ(on_ind3[0]["is_trajectory"], "1");
  EXPECT_EQ(period_stats()["renaksiCount"], 2);

  write("PUT", "/api/rencana-aksi",
        {{"skpId", kSkp},
         {"periode", kDailyPeriod},
         {"id", id},
         {"item",
          {{"deskripsi", "Menyusun soal ulangan harian"},
           {"skp_rhk_id", "rhk-2"},
           {"skp_indikator_id", "ind-3"},
           {"target", "5"}}}});
  EXPECT_EQ(e.model.plan(kSkp, kDailyPeriod, id)["deskripsi"], "Menyusun soal ulangan harian");

  write("POST", "/api/eviden",
        {{"skpId", kSkp},
         {"periode", kDailyPeriod},
         {"renaksiId", id},
         {"item",
          {{
               "eviden",
               "Soal",
           },
           {"bukti_eviden", "https://drive.example/soal"}}}});
  json ev = write("POST", "/api/eviden",
                  {{"skpId", kSkp},
                   {"periode", kDailyPeriod},
                   {"item",
                    {{"eviden", "Rekap soal"},
                     {"bukti_eviden", "https://drive.example/rekap-soal"},
                     {"skp_indikator_id", "ind-3"}}}});
  // The count covers both levels: the fixture's one, one on the plan and one on the indicator make
  // 3.
  EXPECT_EQ(period_stats()["evidenCount"], 3);

  write("PUT", "/api/realisasi",
        {{"skpId", kSkp},
         {"periode", kDailyPeriod},
         {"indikatorId", "ind-3"},
         {"item", {{"realisasi", " 2 Dokumen "}, {"skp_penilaian_id", "spn-3"}}}});
  EXPECT_EQ(period_stats()["realisasiCount"], 1);

  // One daily activity moves onto the new plan; the service then recomputes the plan from it.
  json activity = e.model.activity("da-3");
  activity["renaksi_id"] = id;
  write("PUT", "/api/daily", {{"id", "da-3"}, {"item", activity}});
  json recalc = write("POST", "/api/hitung-realisasi", {{"renaksiId", id}});
  // Of the activities, da-3 is the one moved here, and it contributes 2.
  EXPECT_EQ(recalc["realisasi_renaksi"], 2);

  // The log already holds the earlier calls, so a refusal before sending shows as an unchanged
  // count.
  auto sent_before = e.fake.api_requests().size();
  auto refused = e.call(
      "POST", "/api/eviden",
      json{{"skpId", kSkp},
           {"periode", kDailyPeriod},
           {"item", {{"bukti_eviden", "ftp://drive.example/x"}, {"skp_indikator_id", "ind-3"}}}});
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(e.fake.api_requests().size(), sent_before);

  write("DELETE", "/api/eviden", {{"skpId", kSkp}, {"periode", kDailyPeriod}, {"id", ev["id"]}});
  EXPECT_TRUE(e.model.eviden(kSkp, kDailyPeriod, ev["id"].get<std::string>()).is_null());
  write("DELETE", "/api/rencana-aksi", {{"skpId", kSkp}, {"periode", kDailyPeriod}, {"id", id}});
  EXPECT_TRUE(e.model.plan(kSkp, kDailyPeriod, id).is_null());
  // Of the three evidence records, ev was deleted by id and the one on the plan went with the
  // plan, which leaves 1.
  json after = period_stats();
  EXPECT_EQ(after["renaksiCount"], 1);
  EXPECT_EQ(after["evidenCount"], 1);

  // Every call went through the page: the page's session cookie rode along on each.
  auto all = e.fake.api_requests();
  // With an empty log the loop below would pass without checking anything.
  ASSERT_FALSE(all.empty());
  for (const auto& r : all) EXPECT_TRUE(r.cookie(fakes::kPageSessionCookie)) << r.target;
}

}  // namespace
}  // namespace sembrani
