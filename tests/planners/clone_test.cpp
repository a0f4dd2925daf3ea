// The quarter clone: the dry-run plan (from the fixture's periods over real HTTP, and from small
// hand-made reads for the pairing rules), and the job that writes it into the destination
// period against the fake e-Kinerja model, with its batch and the undo of that batch.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "jobs/history.h"
#include "planners/clone.h"
#include "support/helpers.h"
#include "support/planner_app.h"

namespace sembrani::planners {
namespace {

using fakes::Answer;
using testing::PlannerApp;

std::vector<std::string> log_lines(const json& job) {
  std::vector<std::string> out;
  for (const auto& l : job["logs"])
    out.push_back(l["level"].get<std::string>() + " " + l["message"].get<std::string>());
  return out;
}

json preview(const PlannerApp& app, const std::string& src, const std::string& dst,
             const json& opts = json::object()) {
  auto r = app.call(
      "POST", "/api/clone/preview",
      json{{"skpId", "skp-2026"}, {"srcPeriode", src}, {"dstPeriode", dst}, {"opts", opts}});
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body["plan"];
}

std::string execute(const PlannerApp& app, const json& plan, json extra = json::object()) {
  json body = {{"skpId", plan["skpId"]},
               {"srcPeriode", plan["srcPeriode"]},
               {"dstPeriode", plan["dstPeriode"]},
               {"dstPenilaianId", plan["dstPenilaianId"]},
               {"items", plan["items"]}};
  for (auto& [k, v] : extra.items()) body[k] = v;
  auto r = app.call("POST", "/api/clone/execute", body);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body.value("jobId", "");
}

std::size_t count_sent(const PlannerApp& app, const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& line : app.sent()) n += line.starts_with(prefix);
  return n;
}

TEST(ClonePreview, TheFixtureQuarterIntoTheDailyQuarter) {
  PlannerApp app;
  EXPECT_EQ(preview(app, "2026-1", "2026-3-h"),
            testing::planner_fixture("clone_plan_tw1_to_tw3.json"));
  // Four reads, nothing written.
  for (const auto& line : app.sent()) EXPECT_TRUE(line.starts_with("GET ")) << line;
  EXPECT_EQ(app.sent().size(), 4u);
}

TEST(ClonePreview, AFailingReadAnswers502WithoutAPlan) {
  PlannerApp app;
  for (const char* path : {"api/skp/skp-2026/penilaian/2026-1/rencana_aksi",
                           "api/skp/skp-2026/penilaian/2026-2/eviden"}) {
    app.model.fault("GET", path,
                    {Answer::json(500, {{"success", false}, {"message", "Gangguan server."}})});
    auto r =
        app.call("POST", "/api/clone/preview",
                 json{{"skpId", "skp-2026"}, {"srcPeriode", "2026-1"}, {"dstPeriode", "2026-2"}});
    EXPECT_EQ(r.status, 502) << path;
    EXPECT_EQ(r.body, (json{{"ok", false}, {"error", "Gangguan server."}})) << path;
  }
}

// Reads written by hand: one work result with two indicators, in both periods.
CloneReads reads(json src_plans, json src_detail, json dst_plans, json dst_detail,
                 bool harian = false) {
  CloneReads r;
  r.src_renaksi = {{"rencana_aksi", std::move(src_plans)},
                   {"info", {{"infoPeriode", {{"periode", "Triwulan I"}}}}}};
  r.src_eviden = {{"kinerja", std::move(src_detail)}};
  r.dst_renaksi = {{"rencana_aksi", std::move(dst_plans)}};
  r.dst_eviden = {{"kinerja", std::move(dst_detail)},
                  {"info", {{"is_kinerja_harian", harian ? "1" : "0"}, {"skp_penilaian_id", 9}}}};
  return r;
}

json rhk(json plans, json indikators, const char* id = "R1") {
  return {{"rhk_id", id},
          {"rhk", "RHK"},
          {"rencana_aksi", std::move(plans)},
          {"indikators", std::move(indikators)}};
}

TEST(ClonePlanRules, PairingSkipsAndTrajectories) {
  json src = json::array(
      {rhk(json::array({{{"id", "p1"}, {"deskripsi", "menyusun  laporan"}, {"target", 3}},
                        {{"id", "p2"}, {"deskripsi", "Tanpa target"}, {"is_trajectory", 0}},
                        {{"id", "p3"},
                         {"deskripsi", "Target renaksi"},
                         {"target_renaksi", 5},
                         {"target", "9"},
                         {"satuan_renaksi", "Berkas"},
                         {"is_trajectory", nullptr}}}),
           json::array({{{"id", "I1"},
                         {"indikator", "Jumlah"},
                         {"target", "12 Dokumen"},
                         {"rencana_aksi", {{{"id", "p4"}, {"deskripsi", "di indikator"}}}}}}))});
  json dst = json::array({rhk(json::array({{{"id", "d1"}, {"deskripsi", "Menyusun Laporan"}}}),
                              json::array({{{"id", "I1"}, {"target", "12 Dokumen"}}}))});
  json plan =
      build_clone_plan(reads(src, json::array(), dst, json::array()), "S", "P1", "P2", nullptr);
  const json& item = plan["items"][0];
  EXPECT_EQ(plan["srcNama"], "Triwulan I");
  EXPECT_EQ(plan["dstNama"], "P2");
  EXPECT_EQ(plan["dstPenilaianId"], 9);
  EXPECT_EQ(item["existingDstRenaksis"], (json::array({{{"id", "d1"}, {"bagian", "individu"}}})));
  EXPECT_EQ(item["satuan_default"], "Dokumen");
  const json& rows = item["renaksiPlan"];
  ASSERT_EQ(rows.size(), 4u);
  // Letter case and blanks do not count.
  EXPECT_EQ(rows[0]["skip"], true);
  EXPECT_EQ(rows[0]["reason"], kSkipRenaksiExists);
  EXPECT_EQ(rows[0]["target"], "3");
  EXPECT_EQ(rows[0]["deskripsi"], "menyusun  laporan");  // as read
  EXPECT_EQ(rows[0]["skp_indikator_id"], "I1");          // the first indicator's
  // A number mode from the source is kept as its text; outside daily mode none is proposed.
  EXPECT_EQ(rows[1]["is_trajectory"], "0");
  EXPECT_EQ(rows[1]["trajectory_reason"], kReasonFromSource);
  EXPECT_EQ(rows[1]["target"], "1");
  EXPECT_EQ(rows[1]["satuan_renaksi"], "Dokumen");
  EXPECT_EQ(rows[2]["target"], "5");
  EXPECT_EQ(rows[2]["target_renaksi"], "5");
  EXPECT_EQ(rows[2]["satuan_renaksi"], "Berkas");
  EXPECT_EQ(rows[2]["is_trajectory"], nullptr);
  EXPECT_EQ(rows[2]["trajectory_reason"], "");
  EXPECT_EQ(rows[3]["skp_indikator_id"], "I1");  // given from its indicator
  EXPECT_EQ(plan["summary"]["renaksiSkip"], 1);
  EXPECT_EQ(plan["summary"]["renaksiNew"], 3);

  // In daily mode: the advice, or the chosen default.
  json harian = build_clone_plan(reads(src, json::array(), dst, json::array(), true), "S", "P1",
                                 "P2", json{{"defaultTrajectory", "auto"}});
  EXPECT_EQ(harian["items"][0]["renaksiPlan"][2]["is_trajectory"], "1");
  EXPECT_EQ(harian["items"][0]["renaksiPlan"][2]["trajectory_reason"],
            "Target berulang (5 Berkas) → Mode Terukur (1)");
  json manual = build_clone_plan(reads(src, json::array(), dst, json::array(), true), "S", "P1",
                                 "P2", json{{"defaultTrajectory", "1"}});
  EXPECT_EQ(manual["items"][0]["renaksiPlan"][0]["is_trajectory"], "1");
  EXPECT_EQ(manual["items"][0]["renaksiPlan"][0]["trajectory_reason"], kReasonManualDefault);
  EXPECT_EQ(manual["items"][0]["renaksiPlan"][1]["trajectory_reason"], kReasonFromSource);
}

TEST(ClonePlanRules, EvidenceLinksAndOverrides) {
  json detail = json::array({rhk(
      json::array(), json::array({{{"id", "I1"},
                                   {"eviden",
                                    {{{"eviden", "A"}, {"bukti_eviden", "https://x.example/A"}},
                                     {{"eviden", "B"}, {"bukti_eviden", "HTTPS://X.EXAMPLE/a "}},
                                     {{"eviden", "C"}, {"bukti_eviden", "https://x.example/c"}}}}},
                                  {{"id", "I2"},
                                   {"eviden",
                                    {{{
                                          "eviden",
                                          "",
                                      },
                                      {"bukti_eviden", "https://x.example/d"}}}}}}))});
  json dst_detail = json::array(
      {rhk(json::array(),
           json::array(
               {{{"id", "I1"},
                 {"eviden", {{{"eviden", "lama"}, {"bukti_eviden", "https://X.example/C"}}}}}}))});
  json src = json::array({rhk(json::array(), json::array({{{"id", "I1"}}}))});
  struct Case {
    const char* name;
    json opts;
    std::vector<std::string> rows;  // "name link skip"
  };
  const Case cases[] = {
      {"links that differ in case give one row",
       json::object(),
       {"A https://x.example/A new", "C https://x.example/c skip",
        "Bukti dukung https://x.example/d new"}},
      {"an override link: one row",
       {{"overrideLink", " https://baru.example/x "}},
       {"A https://baru.example/x new"}},
      {"an override name renames every row",
       {{"overrideEvidenName", " Bukti TW4 "}},
       {"Bukti TW4 https://x.example/A new", "Bukti TW4 https://x.example/c skip",
        "Bukti TW4 https://x.example/d new"}},
  };
  for (const auto& c : cases) {
    json plan =
        build_clone_plan(reads(src, detail, json::array(), dst_detail), "S", "P1", "P2", c.opts);
    std::vector<std::string> got;
    for (const auto& row : plan["items"][0]["evidenPlan"])
      got.push_back(row["eviden"].get<std::string>() + " " +
                    row["bukti_eviden"].get<std::string>() +
                    (row["skip"] == true ? " skip" : " new"));
    EXPECT_EQ(got, c.rows) << c.name;
  }
  json plan = build_clone_plan(reads(src, detail, json::array(), dst_detail), "S", "P1", "P2",
                               json::object());
  EXPECT_EQ(plan["items"][0]["evidenPlan"][2]["skp_indikator_id"], "I2");
  EXPECT_EQ(plan["items"][0]["evidenPlan"][1]["reason"], kSkipLinkExists);
}

TEST(ClonePlanRules, RealisationsAndWorkResultsWithoutRows) {
  json src_detail = json::array(
      {rhk(json::array(),
           json::array({{{"id", "I1"}, {"realisasi", {{"realisasi", "3 Dokumen"}}}},
                        {{"id", "I2"}, {"realisasi", {{"realisasi", "  "}}}},
                        {{"id", "I3"}, {"realisasi", {{"realisasi", "Ada"}, {"sumber_data", "X"}}}},
                        {{"id", "I4"}, {"realisasi", {{"realisasi", "Ada juga"}}}}})),
       rhk(json::array(), json::array(), "R2")});
  json dst_detail = json::array(
      {rhk(json::array(), json::array({{{"id", "I1"}, {"realisasi", {{"realisasi", " "}}}},
                                       {{"id", "I3"}, {"realisasi", {{"realisasi", "Sudah"}}}}}))});
  json src = json::array(
      {rhk(json::array(), json::array()), rhk(json::array(), json::array(), "R2"), "bukan objek"});
  json plan = build_clone_plan(reads(src, src_detail, json::array(), dst_detail), "S", "P1", "P2",
                               json::object());
  const json& rows = plan["items"][0]["realisasiPlan"];
  ASSERT_EQ(rows.size(), 3u);  // a blank source realisation gives no row
  EXPECT_EQ(rows[0], (json{{"bagian", "individu"},
                           {"skp_indikator_id", "I1"},
                           {"skp_penilaian_id", 9},
                           {"realisasi", "3 Dokumen"},
                           {"sumber_data", "INTERNAL"},
                           {"skip", false},
                           {"reason", nullptr}}));
  EXPECT_EQ(rows[1]["skip"], true);
  EXPECT_EQ(rows[1]["reason"], kSkipRealisasiFilled);
  EXPECT_EQ(rows[1]["sumber_data"], "X");
  EXPECT_EQ(rows[2]["skip"], false);
  EXPECT_EQ(plan["summary"]["rhkCount"], 3);  // also the work results without rows
  EXPECT_EQ(plan["items"][2]["rhk_id"], "");
  EXPECT_EQ(plan["items"][2]["bagian"], "individu");
}

TEST(CloneExecute, CopiesAQuarterSavesTheBatchAndIsUndone) {
  PlannerApp app;
  json plan = preview(app, "2026-1", "2026-2");
  EXPECT_EQ(plan["summary"], (json{{"rhkCount", 2},
                                   {"renaksiNew", 3},
                                   {"renaksiSkip", 0},
                                   {"evidenNew", 2},
                                   {"evidenSkip", 0},
                                   {"realisasiNew", 1},
                                   {"realisasiSkip", 0}}));
  app.fake.clear_requests();
  // What the history lists at each pause: every plan and indicator evidence created so far.
  std::vector<json> listed;
  app.pauses->at_pause = [&](std::size_t) {
    json batches = app.call("GET", "/api/batches").body["batches"];
    listed.push_back(batches.empty() ? json(0) : batches[0]["recordCount"]);
  };
  std::string job_id = execute(app, plan, {{"cloneRealisasi", true}});
  json job = app.wait_job(job_id);
  EXPECT_EQ(listed, (std::vector<json>{1, 2, 3, 4, 4, 4, 5, 5, 5}));
  EXPECT_EQ(job["type"], "clone_triwulan");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 6);
  EXPECT_EQ(job["done"], 6);
  EXPECT_EQ(job["okCount"], 6);
  EXPECT_EQ(job["failCount"], 0);
  EXPECT_EQ(job["createdCount"], 0);
  EXPECT_EQ(log_lines(job),
            (std::vector<std::string>{"ok Rencana Aksi disalin: Menyusun modul ajar",
                                      "ok Rencana Aksi disalin: Melaksanakan pembelajaran",
                                      "ok Rencana Aksi disalin: Menilai hasil belajar",
                                      "ok Bukti dukung: Modul ajar", "ok Bukti dukung: Rekap",
                                      "ok Realisasi disalin."}));
  // Evidence "both": on the indicator, then on every plan of the work result.
  EXPECT_EQ(count_sent(app, "POST /api/skp/skp-2026/penilaian/2026-2/eviden"), 2u);
  EXPECT_EQ(count_sent(app, "POST /api/skp/skp-2026/penilaian/2026-2/rencana_aksi/"), 3u);
  EXPECT_EQ(app.pauses->list().size(), 9u);
  // The realisation carries the destination's assessment id.
  auto put = app.bodies("PUT", "/api/skp/skp-2026/penilaian/2026-2/realisasi/ind-1");
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0]["skp_penilaian_id"], "spn-2");
  EXPECT_EQ(put[0]["realisasi"], "3 Dokumen");

  auto batch = testing::stored_batch(app.app->state().storage, job_id);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["type"], "clone_triwulan");
  EXPECT_EQ((*batch)["label"], "Salin Triwulan (5 data)");
  json records = (*batch)["records"];
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(
      records[0],
      (json{{"kind", "renaksi"}, {"id", "ra-n1"}, {"skpId", "skp-2026"}, {"periode", "2026-2"}}));
  EXPECT_EQ(records[3], (json{{"kind", "eviden"},
                              {"id", "ev-n4"},
                              {"skpId", "skp-2026"},
                              {"periode", "2026-2"},
                              {"bagian", "individu"}}));

  // A second preview finds everything there.
  json again = preview(app, "2026-1", "2026-2");
  EXPECT_EQ(again["summary"], (json{{"rhkCount", 2},
                                    {"renaksiNew", 0},
                                    {"renaksiSkip", 3},
                                    {"evidenNew", 0},
                                    {"evidenSkip", 2},
                                    {"realisasiNew", 0},
                                    {"realisasiSkip", 1}}));

  // The undo deletes what the batch holds.
  auto undo = app.call("POST", "/api/batches/undo", json{{"id", job_id}});
  ASSERT_EQ(undo.status, 200) << undo.text;
  json undone = app.wait_job(undo.body["jobId"]);
  EXPECT_EQ(undone["okCount"], 5);
  EXPECT_EQ(undone["failCount"], 0);
  EXPECT_TRUE(app.model.plan("skp-2026", "2026-2", "ra-n1").is_null());
  EXPECT_TRUE(app.model.eviden("skp-2026", "2026-2", "ev-n4").is_null());
  EXPECT_EQ(preview(app, "2026-1", "2026-2")["summary"]["renaksiNew"], 3);
}

TEST(CloneExecute, TheThreeEvidenceTargets) {
  struct Case {
    const char* target;
    std::size_t on_indikator, on_plan, ok, fail, records;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"indikator", 2, 0, 2, 0, 2, {"ok Bukti dukung: Modul ajar", "ok Bukti dukung: Rekap"}},
      // The second work result has no plan in the destination: nothing to write onto.
      {"renaksi", 0, 1, 1, 1, 0, {"ok Bukti dukung: Modul ajar", "warn Bukti dukung: Rekap"}},
      {"both", 2, 1, 2, 0, 2, {"ok Bukti dukung: Modul ajar", "ok Bukti dukung: Rekap"}},
      {"lain", 0, 0, 0, 2, 0, {"warn Bukti dukung: Modul ajar", "warn Bukti dukung: Rekap"}},
  };
  for (const auto& c : cases) {
    PlannerApp app;
    json plan = preview(app, "2026-1", "2026-3-h");
    app.fake.clear_requests();
    std::string id =
        execute(app, plan,
                {{"cloneRenaksi", false}, {"cloneRealisasi", false}, {"evidenTarget", c.target}});
    json job = app.wait_job(id);
    EXPECT_EQ(job["total"], 2) << c.target;
    EXPECT_EQ(job["done"], 2) << c.target;
    EXPECT_EQ(job["okCount"], c.ok) << c.target;
    EXPECT_EQ(job["failCount"], c.fail) << c.target;
    EXPECT_EQ(log_lines(job), c.lines) << c.target;
    EXPECT_EQ(count_sent(app, "POST /api/skp/skp-2026/penilaian/2026-3-h/eviden"), c.on_indikator)
        << c.target;
    EXPECT_EQ(
        count_sent(app, "POST /api/skp/skp-2026/penilaian/2026-3-h/rencana_aksi/ra-31/eviden"),
        c.on_plan)
        << c.target;
    auto batch = testing::stored_batch(app.app->state().storage, id);
    EXPECT_EQ(batch ? (*batch)["records"].size() : 0u, c.records) << c.target;
  }
}

TEST(CloneExecute, CancelInThePlanPassStopsEveryLaterWrite) {
  PlannerApp app;
  json plan = preview(app, "2026-1", "2026-2");
  std::string job_id;
  std::mutex mu;
  app.pauses->at_pause = [&](std::size_t n) {
    if (n != 1) return;
    std::lock_guard lock(mu);
    app.cancel_job(job_id);
  };
  std::unique_lock hold(mu);
  app.fake.clear_requests();
  job_id = execute(app, plan);
  hold.unlock();
  json job = app.wait_job(job_id);
  EXPECT_EQ(job["status"], "cancelled");
  EXPECT_EQ(job["done"], 1);
  EXPECT_EQ(app.sent(),
            (std::vector<std::string>{"POST /api/skp/skp-2026/penilaian/2026-2/rencana_aksi"}));
  auto batch = testing::stored_batch(app.app->state().storage, job_id);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["records"].size(), 1u);
}

TEST(CloneExecute, RowsOutOfScopeAreSkippedNeverCountedAsDone) {
  PlannerApp app;
  json plan = preview(app, "2026-1", "2026-2");
  for (auto& item : plan["items"])
    for (const char* key : {"renaksiPlan", "evidenPlan", "realisasiPlan"})
      for (auto& row : item[key]) row["selected"] = false;
  app.fake.clear_requests();
  json job = app.wait_job(execute(app, plan));
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 0);
  EXPECT_EQ(job["done"], 0);
  EXPECT_EQ(job["skipCount"], 6);
  EXPECT_TRUE(app.sent().empty());
  EXPECT_TRUE(app.pauses->list().empty());

  // Mixed: one plan row left out, one marked existing; `done` stays within `total`.
  json mixed = preview(app, "2026-1", "2026-2");
  mixed["items"][0]["renaksiPlan"][0]["selected"] = false;
  mixed["items"][0]["renaksiPlan"][1]["skip"] = true;
  json job2 =
      app.wait_job(execute(app, mixed, {{"cloneEviden", false}, {"cloneRealisasi", false}}));
  EXPECT_EQ(job2["total"], 1);
  EXPECT_EQ(job2["done"], 1);
  EXPECT_EQ(job2["skipCount"], 2);
  // Realisation rows of a pass turned off are neither counted nor written.
  EXPECT_EQ(count_sent(app, "PUT "), 0u);
}

TEST(CloneExecute, AFailingIndicatorWriteIsAWarnLine) {
  PlannerApp app;
  json plan = preview(app, "2026-1", "2026-2");
  app.model.fault("POST", "api/skp/skp-2026/penilaian/2026-2/eviden",
                  {Answer::json(422, {{"success", false}, {"message", "Link ditolak."}})});
  json job = app.wait_job(execute(app, plan, {{"cloneRealisasi", false}}));
  auto lines = log_lines(job);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "warn Bukti dukung indikator gagal: Link ditolak.");
  EXPECT_EQ(lines[4], "ok Bukti dukung: Modul ajar");  // its plans took the link
  EXPECT_EQ(job["failCount"], 0);
}

TEST(CloneExecute, IdsOfCreatedPlans) {
  PlannerApp app;
  json plan = preview(app, "2026-1", "2026-2");
  std::string long_text(60, 'x');
  plan["items"][0]["renaksiPlan"][0]["deskripsi"] = long_text;
  const std::string path = "api/skp/skp-2026/penilaian/2026-2/rencana_aksi";
  app.model.fault(
      "POST", path,
      {Answer::envelope({{"id", 77}}), Answer::envelope({{"rencana_aksi", {{"id", "x9"}}}}),
       Answer::envelope({{"status", "ok"}})});
  json job = app.wait_job(execute(app, plan, {{"cloneEviden", false}, {"cloneRealisasi", false}}));
  auto lines = log_lines(job);
  EXPECT_EQ(lines[0], "ok Rencana Aksi disalin: " + std::string(50, 'x'));
  ASSERT_EQ(lines.size(), 4u);
  // The third came back without an id: the plan may exist, out of the undo's reach.
  EXPECT_EQ(lines[3], "err " + fmt::format(kRenaksiCopiedWithoutId, "Menilai hasil belajar"));
  EXPECT_EQ(job["okCount"], 3);
  auto batch = testing::stored_batch(app.app->state().storage, job["id"]);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["records"][0]["id"], "77");
  EXPECT_EQ((*batch)["records"][1]["id"], "x9");
  EXPECT_EQ((*batch)["records"].size(), 2u);
}

}  // namespace
}  // namespace sembrani::planners
