// The SKP builder over real HTTP against the fake e-Kinerja model: the plan previewed from the
// fixture's SKP, the cascade check, the job that creates the SKP with its RHKs, indikators and
// attachments, the submission, and the undo of what the job created.
#include <gtest/gtest.h>

#include "jobs/history.h"
#include "planners/skp_builder.h"
#include "support/helpers.h"
#include "support/planner_app.h"

namespace sembrani::planners {
namespace {

using fakes::Answer;
using testing::PlannerApp;

std::int64_t next_utc_year() {
  auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return int(std::chrono::year_month_day{day}.year()) + 1;
}

std::vector<std::string> log_lines(const json& job) {
  std::vector<std::string> out;
  for (const auto& l : job["logs"])
    out.push_back(l["level"].get<std::string>() + " " + l["message"].get<std::string>());
  return out;
}

TEST(SkpBuilderPreview, TheFixtureSkpAsAPlan) {
  PlannerApp app;
  auto r = app.call("POST", "/api/skp-builder/preview",
                    json{{"srcSkpId", "skp-2026"}, {"targetYear", 2027}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["plan"], testing::planner_fixture("builder_plan_2027.json"))
      << r.body["plan"].dump(2);
  EXPECT_EQ(app.sent(), (std::vector<std::string>{"GET /api/skp/skp-2026?master=1"}));
}

TEST(SkpBuilderPreview, TargetYears) {
  const std::int64_t next = next_utc_year();
  struct Case {
    json year;  // null: absent
    std::int64_t want;
  };
  const Case cases[] = {
      {2027, 2027},
      {"2027", 2027},
      {"+2027", 2027},
      {"-3", -3},
      {-12, -12},
      {"2027a", next},
      {2027.5, next},
      {"", next},
      {"+", next},
      {" 2027", next},
      {nullptr, next},
      {true, next},
      {"99999999999999999999", next},
      {std::int64_t(4294969323), 2027},  // low 32 bits
  };
  PlannerApp app;
  for (const auto& c : cases) {
    json body = {{"srcSkpId", "skp-2026"}};
    if (!c.year.is_null()) body["targetYear"] = c.year;
    auto r = app.call("POST", "/api/skp-builder/preview", body);
    ASSERT_EQ(r.status, 200) << c.year;
    EXPECT_EQ(r.body["plan"]["targetYear"], c.want) << c.year;
    EXPECT_EQ(r.body["plan"]["periode_awal"], std::to_string(c.want) + "-01-01") << c.year;
    EXPECT_EQ(r.body["plan"]["periode_akhir"], std::to_string(c.want) + "-12-31") << c.year;
  }
}

TEST(SkpBuilderPreview, MembersOfTheSourceAndWhatTheyInherit) {
  json master = json::parse(R"J({
    "info": {"tahun": "2026", "rhk_atasan_jenis": "rhk", "skp_organisasi_id": 77,
             "pendekatan": 3, "dukungan": "Dukungan lama", "penugasan_dari": "x"},
    "kinerja": [
      {"rhk": "RHK A", "rhk_atasan_jenis": "indikator", "ind_atasan_id": "ia-1",
       "rhk_atasan_id": "ra-1", "rhk_atasan": "RHK atasan", "spm": " TRUE ",
       "is_prioritas_nasional": 1,
       "indikators": [{"target": "75 persen", "perspektif": {"p": 1}}, "bukan objek"]},
      {"bagian": 5, "rhk_atasan_id": "ra-2", "spm": "ya", "is_prioritas_nasional": 1.0,
       "skp_organisasi_id": null},
      "bukan objek"
    ]})J");
  json plan = build_skp_builder_plan(master, "src", 2028);
  EXPECT_EQ(plan["srcTahun"], "2026");
  EXPECT_EQ(plan["pendekatan"], "kuantitatif");
  EXPECT_EQ(plan["lampiran"],
            (json{{"dukungan", "Dukungan lama"}, {"pertanggungjawaban", ""}, {"konsekuensi", ""}}));
  const json& a = plan["rhks"][0];
  EXPECT_EQ(a["rhk_atasan_jenis"], "indikator");
  EXPECT_EQ(a["rhk_atasan"], "ia-1");
  EXPECT_EQ(a["rhk_atasan_label"], "RHK atasan");
  EXPECT_EQ(a["skp_organisasi"], 77);
  EXPECT_EQ(a["penugasan_dari"], nullptr);  // never inherited
  EXPECT_EQ(a["spm"], true);
  EXPECT_EQ(a["is_prioritas_nasional"], true);
  // Advised with the RHK's sentence as context; the target stays as written.
  EXPECT_EQ(a["indikators"][0],
            (json{{"selected", true},
                  {"deskripsi", ""},
                  {"target", "75 persen"},
                  {"aspek", "kuantitas"},
                  {"perspektif", {{"p", 1}}},
                  {"is_trajectory", "0"},
                  {"trajectory_reason", "Satuan persen → Mode Checklist (0)"}}));
  EXPECT_EQ(a["indikators"][1]["target"], "");
  const json& b = plan["rhks"][1];
  EXPECT_EQ(b["klasifikasi"], "individu");
  EXPECT_EQ(b["rhk_atasan_jenis"], "rhk");
  EXPECT_EQ(b["rhk_atasan"], "ra-2");
  EXPECT_EQ(b["skp_organisasi"], nullptr);  // its own null, copied
  EXPECT_EQ(b["spm"], false);
  EXPECT_EQ(b["is_prioritas_nasional"], false);
  EXPECT_EQ(b["indikators"], json::array());
  EXPECT_EQ(plan["rhks"][2]["deskripsi"], "");
  EXPECT_EQ(plan["rhks"][2]["rhk_atasan_jenis"], "rhk");

  json empty = build_skp_builder_plan(json{{"info", {{"tahun", 2026}}}}, "", 2028);
  EXPECT_EQ(empty["rhks"], json::array());
  EXPECT_EQ(empty["jabatan"], "");
}

TEST(SkpBuilderPreview, FailuresOfTheRead) {
  PlannerApp app;
  auto r = app.call("POST", "/api/skp-builder/preview", json{{"srcSkpId", "tidak-ada"}});
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, (json{{"ok", false}, {"error", "Not Found"}}));
}

TEST(SkpBuilderDiagnosa, PassesTheServiceCheckThrough) {
  PlannerApp app;
  auto r = app.call("GET", "/api/skp-builder/diagnosa?skpId=skp-2026");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["data"]["belum_cascading"], 2);
  EXPECT_EQ(r.body["data"]["rhk"][0]["status"], "Belum Cascading");
  EXPECT_EQ(app.sent().back(), "GET /api/skp/skp-2026/rhk_atasan/diagnosa");

  auto odd = app.call("GET", "/api/skp-builder/diagnosa?skpId=SKP%2F%C3%A9%20%3F%26");
  EXPECT_EQ(odd.status, 200) << odd.text;
  EXPECT_EQ(app.sent().back(), "GET /api/skp/SKP%2F%C3%A9%20%3F%26/rhk_atasan/diagnosa");

  auto missing = app.call("GET", "/api/skp-builder/diagnosa?skpId=tidak-ada");
  EXPECT_EQ(missing.status, 502);
  EXPECT_EQ(missing.body["error"], "Not Found");
}

// Two RHKs (the second unticked), three indikators in the first (one unticked), the three
// attachments, and the submission.
json full_plan() {
  return json::parse(R"J({
    "targetYear": 2027, "periode_awal": "2027-01-01", "periode_akhir": "2027-12-31",
    "pendekatan": "kuantitatif", "pegawai_id": "peg-9",
    "lampiran": {"dukungan": " Dukungan ", "pertanggungjawaban": "Laporan", "konsekuensi": "Sanksi"},
    "rhks": [
      {"selected": true, "bagian": "individu", "jenis": "utama", "deskripsi": "  RHK utama  ",
       "rhk_atasan_jenis": "rhk", "rhk_atasan": "ra-1", "rhk_atasan_label": "tidak dikirim",
       "skp_organisasi_id": 5, "spm": true, "is_prioritas_nasional": false,
       "indikators": [
         {"selected": true, "deskripsi": " Jumlah modul ", "target": " 12 Dokumen ",
          "is_trajectory": "1", "trajectory_reason": "tidak dikirim"},
         {"selected": false, "deskripsi": "Tidak dipilih", "target": "1"},
         {"indikator": "Persentase kehadiran", "target": "100 Persen", "aspek": "kualitas",
          "perspektif": "internal"}]},
      {"selected": false, "deskripsi": "RHK tidak dipilih", "indikators": [{"deskripsi": "x"}]}
    ]})J");
}

TEST(SkpBuilderExecute, CreatesSubmitsAndIsUndone) {
  PlannerApp app;
  // The history holds the SKP from its creation on, before anything else is written.
  json listed_at_first_pause;
  app.pauses->at_pause = [&](std::size_t n) {
    if (n == 1) listed_at_first_pause = app.call("GET", "/api/batches").body["batches"];
  };
  auto r = app.call("POST", "/api/skp-builder/execute",
                    json{{"plan", full_plan()}, {"ajukanLangsung", true}});
  ASSERT_EQ(r.status, 200) << r.text;
  std::string job_id = r.body["jobId"];
  json job = app.wait_job(job_id);
  EXPECT_EQ(job["type"], "skp_builder");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 8);
  EXPECT_EQ(job["done"], 8);  // 1 SKP + 1 RHK + 2 indikators + 3 attachments + the submission
  EXPECT_EQ(job["okCount"], 8);
  EXPECT_EQ(job["failCount"], 0);
  EXPECT_EQ(job["createdCount"], 1);
  EXPECT_EQ(job["skipCount"], 0);
  EXPECT_EQ(log_lines(job),
            (std::vector<std::string>{
                "ok SKP 2027 berhasil dibuat!", "ok RHK dibuat:   RHK utama  ",
                "ok   Indikator ditambahkan.", "ok   Indikator ditambahkan.",
                "ok Lampiran 'dukungan' disimpan.", "ok Lampiran 'pertanggungjawaban' disimpan.",
                "ok Lampiran 'konsekuensi' disimpan.", "ok SKP berhasil diajukan ke atasan!"}));

  EXPECT_EQ(app.sent(),
            (std::vector<std::string>{
                "GET /api/pegawai/profil_singkat", "GET /api/pegawai/detil", "POST /api/skp",
                "POST /api/skp/skp-n1/rhk", "POST /api/skp/skp-n1/rhk/rhk-n2/ind",
                "POST /api/skp/skp-n1/rhk/rhk-n2/ind", "PUT /api/skp/skp-n1/lampiran",
                "PUT /api/skp/skp-n1/lampiran", "PUT /api/skp/skp-n1/lampiran",
                "POST /api/skp/skp-n1/ajukan"}));
  EXPECT_EQ(app.bodies("POST", "/api/skp").at(0), (json{{"pegawai_id", "peg-9"},
                                                        {"mode", "add"},
                                                        {"id", nullptr},
                                                        {"periode_awal", "2027-01-01"},
                                                        {"periode_akhir", "2027-12-31"},
                                                        {"pendekatan", "kuantitatif"},
                                                        {"plt_plh_id", nullptr},
                                                        {"dinas_pendidikan", true},
                                                        {"penugasan_dari", nullptr}}));
  EXPECT_EQ(app.bodies("POST", "/api/skp/skp-n1/rhk").at(0),
            (json{{"mode", "add"},
                  {"klasifikasi", "individu"},
                  {"jenis", "utama"},
                  {"deskripsi", "RHK utama"},
                  {"rhk_atasan_jenis", "rhk"},
                  {"rhk_atasan", "ra-1"},
                  {"skp_organisasi", 5},
                  {"penugasan_dari", nullptr},
                  {"spm", "true"},
                  {"is_prioritas_nasional", "0"}}));
  auto inds = app.bodies("POST", "/api/skp/skp-n1/rhk/rhk-n2/ind");
  ASSERT_EQ(inds.size(), 2u);
  EXPECT_EQ(inds[0], (json{{"mode", "add"},
                           {"rhk_id", "rhk-n2"},
                           {"rhk_bagian", "individu"},
                           {"deskripsi", "Jumlah modul"},
                           {"target", "12 Dokumen"},
                           {"aspek", "kuantitas"},
                           {"perspektif", nullptr}}));
  EXPECT_EQ(inds[1]["deskripsi"], "Persentase kehadiran");
  EXPECT_EQ(inds[1]["perspektif"], "internal");
  auto lampiran = app.bodies("PUT", "/api/skp/skp-n1/lampiran");
  EXPECT_EQ(lampiran.at(0), (json{{"jenis", "dukungan"}, {"lampiran", " Dukungan "}}));

  // Pauses: after each indikator, after the RHK, after each attachment.
  auto pauses = app.pauses->list();
  ASSERT_EQ(pauses.size(), 6u);
  auto within = [](std::chrono::milliseconds d, int lo, int hi) {
    return d.count() >= lo && d.count() <= hi;
  };
  EXPECT_TRUE(within(pauses[0], 220, 480) && within(pauses[1], 220, 480));
  EXPECT_TRUE(within(pauses[2], 240, 520));
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(within(pauses[i], 180, 320)) << i;

  json stored = app.model.store();
  const json* created = nullptr;
  for (const auto& s : stored["skp"])
    if (s["id"] == "skp-n1") created = &s;
  ASSERT_TRUE(created);
  EXPECT_EQ((*created)["status"], "Diajukan");
  EXPECT_EQ((*created)["kinerja"].size(), 1u);
  EXPECT_EQ((*created)["kinerja"][0]["indikators"].size(), 2u);
  EXPECT_EQ((*created)["info"]["dukungan"], " Dukungan ");

  ASSERT_EQ(listed_at_first_pause.size(), 1u);
  EXPECT_EQ(listed_at_first_pause[0]["id"], job_id);
  EXPECT_EQ(listed_at_first_pause[0]["recordCount"], 1);
  auto batch = testing::stored_batch(app.app->state().storage, job_id);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["type"], "skp_builder");
  EXPECT_EQ((*batch)["label"], "SKP 2027 Builder");
  EXPECT_EQ((*batch)["records"], json::array({{{"kind", "skp"}, {"id", "skp-n1"}}}));

  // The undo deletes the created SKP.
  auto undo = app.call("POST", "/api/batches/undo", json{{"id", job_id}});
  ASSERT_EQ(undo.status, 200) << undo.text;
  json undone = app.wait_job(undo.body["jobId"]);
  EXPECT_EQ(undone["okCount"], 1);
  EXPECT_EQ(app.sent().back(), "DELETE /api/skp/skp-n1");
  const json store = app.model.store();
  for (const auto& s : store["skp"]) EXPECT_NE(s["id"], "skp-n1");
}

TEST(SkpBuilderExecute, ARefusedSkpEndsInErrorWithNothingElseSent) {
  PlannerApp app;
  app.model.fault("POST", "api/skp",
                  {Answer::json(422, {{"success", false}, {"message", "Periode SKP bentrok."}})});
  auto r = app.call("POST", "/api/skp-builder/execute", json{{"plan", full_plan()}});
  json job = app.wait_job(r.body["jobId"]);
  EXPECT_EQ(job["status"], "error");
  EXPECT_EQ(job["failCount"], 1);
  EXPECT_EQ(job["done"], 0);
  EXPECT_EQ(job["total"], 7);
  EXPECT_EQ(log_lines(job), (std::vector<std::string>{"err Periode SKP bentrok."}));
  EXPECT_EQ(app.sent().back(), "POST /api/skp");
  EXPECT_FALSE(testing::stored_batch(app.app->state().storage, r.body["jobId"]));
}

TEST(SkpBuilderExecute, IdsOfTheCreatedSkp) {
  struct Case {
    const char* name;
    json answer;                    // the data of the creation's answer
    std::optional<std::string> id;  // none: no id to go on with
  };
  const Case cases[] = {
      {"a number", {{"id", 4242}}, "4242"},
      {"under skp", {{"skp", {{"id", "s-2"}}}}, "s-2"},
      {"skp_id", {{"id", nullptr}, {"skp_id", "s-3"}}, "s-3"},
      {"none", {{"status", "Draft"}}, std::nullopt},
      {"an empty text", {{"id", ""}}, std::nullopt},
      {"an object", {{"id", {{"x", 1}}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    PlannerApp app;
    app.model.fault("POST", "api/skp", {Answer::envelope(c.answer)});
    json plan = {{"targetYear", 2027}, {"rhks", json::array()}};
    auto r = app.call("POST", "/api/skp-builder/execute", json{{"plan", plan}});
    json job = app.wait_job(r.body["jobId"]);
    auto batch = testing::stored_batch(app.app->state().storage, r.body["jobId"]);
    if (c.id) {
      EXPECT_EQ(job["status"], "done") << c.name;
      ASSERT_TRUE(batch) << c.name;
      EXPECT_EQ((*batch)["records"], json::array({{{"kind", "skp"}, {"id", *c.id}}})) << c.name;
    } else {
      // The SKP may exist on e-Kinerja: reported, never as a success.
      EXPECT_EQ(job["status"], "error") << c.name;
      EXPECT_EQ(job["failCount"], 1) << c.name;
      EXPECT_EQ(log_lines(job),
                (std::vector<std::string>{std::string("err ") + kSkpCreatedWithoutId}))
          << c.name;
      EXPECT_FALSE(batch) << c.name;
      EXPECT_EQ(app.sent().back(), "POST /api/skp") << c.name;
    }
  }
}

TEST(SkpBuilderExecute, AFailingRhkSkipsItsIndikatorsOnly) {
  PlannerApp app;
  json plan = json::parse(R"J({"targetYear": "2027", "rhks": [
    {"deskripsi": "RHK satu", "indikators": [{"deskripsi": "I1", "target": "1"}]},
    {"deskripsi": "   ", "indikators": [{"deskripsi": "I2"}, {"deskripsi": "I3"}]},
    {"rhk": "RHK tiga dari rhk", "bagian": "atasan", "indikators": [{"deskripsi": "I4"}]}]})J");
  auto r = app.call("POST", "/api/skp-builder/execute",
                    json{{"plan", plan}, {"ajukanLangsung", "true"}});
  json job = app.wait_job(r.body["jobId"]);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["total"], 8);  // 1 + 3 RHKs + 4 indikators; no submission for a text "true"
  EXPECT_EQ(job["done"], 6);
  EXPECT_EQ(job["failCount"], 1);
  EXPECT_EQ(log_lines(job)[0], "ok SKP 0 berhasil dibuat!");  // a text year shows 0
  EXPECT_EQ(log_lines(job)[3], "err Gagal RHK: Deskripsi RHK wajib diisi.");
  auto third = app.bodies("POST", "/api/skp/skp-n1/rhk").at(2);
  EXPECT_EQ(third["klasifikasi"], "atasan");
  EXPECT_EQ(third["deskripsi"], "RHK tiga dari rhk");
  EXPECT_EQ(app.bodies("POST", "/api/skp/skp-n1/rhk/rhk-n4/ind").at(0)["rhk_bagian"], "individu");
  for (const auto& line : app.sent()) EXPECT_EQ(line.find("ajukan"), std::string::npos) << line;
  auto batch = testing::stored_batch(app.app->state().storage, r.body["jobId"]);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["label"], "SKP 0 Builder");
}

TEST(SkpBuilderExecute, AnRhkAnsweredWithoutIdIsReported) {
  PlannerApp app;
  app.model.fault("POST", "api/skp/skp-n1/rhk", {Answer::envelope({{"rhk", "tanpa id"}})});
  json plan = {{"targetYear", 2027},
               {"rhks", {{{"deskripsi", "R"}, {"indikators", {{{"deskripsi", "I"}}}}}}}};
  auto r = app.call("POST", "/api/skp-builder/execute", json{{"plan", plan}});
  json job = app.wait_job(r.body["jobId"]);
  EXPECT_EQ(log_lines(job),
            (std::vector<std::string>{"ok SKP 2027 berhasil dibuat!", "ok RHK dibuat: R",
                                      std::string("err ") + kRhkCreatedWithoutId}));
  EXPECT_EQ(job["done"], 2);
  EXPECT_EQ(job["total"], 3);
}

TEST(SkpBuilderExecute, OnlyFilledAttachmentsAndDefaultPeriods) {
  PlannerApp app;
  json plan = {
      {"lampiran", {{"dukungan", "   "}, {"pertanggungjawaban", 5}, {"konsekuensi", "K"}}}};
  auto r = app.call("POST", "/api/skp-builder/execute", json{{"plan", plan}});
  json job = app.wait_job(r.body["jobId"]);
  EXPECT_EQ(job["total"], 2);
  EXPECT_EQ(job["done"], 2);
  auto sent = app.bodies("PUT", "/api/skp/skp-n1/lampiran");
  EXPECT_EQ(sent, (std::vector<json>{{{"jenis", "konsekuensi"}, {"lampiran", "K"}}}));
  // No periods in the plan: next UTC year; the short profile has no id, the detail's flag is taken.
  json body = app.bodies("POST", "/api/skp").at(0);
  EXPECT_EQ(body["periode_awal"], std::to_string(next_utc_year()) + "-01-01");
  EXPECT_EQ(body["periode_akhir"], std::to_string(next_utc_year()) + "-12-31");
  EXPECT_EQ(body["pegawai_id"], nullptr);
  EXPECT_EQ(body["dinas_pendidikan"], true);
}

TEST(SkpBuilderExecute, ABatchThatCannotBeSavedIsSaid) {
  PlannerApp app;
  auto dropped =
      app.app->state().storage.with([](SQLite::Database& db) { db.exec("DROP TABLE batches"); });
  ASSERT_TRUE(dropped) << dropped.error();
  auto r = app.call("POST", "/api/skp-builder/execute", json{{"plan", {{"targetYear", 2027}}}});
  json job = app.wait_job(r.body["jobId"]);
  EXPECT_EQ(job["status"], "done");  // the SKP exists
  auto lines = log_lines(job);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("err Riwayat kiriman gagal disimpan")) << lines[1];
}

TEST(SkpBuilderExecute, CancelDuringTheRhkLoopStopsEveryLaterWrite) {
  PlannerApp app;
  std::string job_id;
  std::mutex mu;
  // The first pause comes after the first indikator.
  app.pauses->at_pause = [&](std::size_t n) {
    if (n != 1) return;
    std::lock_guard lock(mu);
    app.cancel_job(job_id);
  };
  std::unique_lock hold(mu);  // the job waits at its first pause until its id is known
  auto r = app.call("POST", "/api/skp-builder/execute",
                    json{{"plan", full_plan()}, {"ajukanLangsung", true}});
  job_id = r.body["jobId"];
  hold.unlock();
  json job = app.wait_job(job_id);
  EXPECT_EQ(job["status"], "cancelled");
  EXPECT_EQ(job["done"], 3);  // the SKP, the RHK, one indikator
  EXPECT_EQ(app.sent().back(), "POST /api/skp/skp-n1/rhk/rhk-n2/ind");
  auto batch = testing::stored_batch(app.app->state().storage, job_id);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)["records"], json::array({{{"kind", "skp"}, {"id", "skp-n1"}}}));
}

TEST(SkpBuilderAjukan, SubmitWithdrawAndTheBooleanRule) {
  PlannerApp app;
  struct Case {
    json body;
    int status;
    std::optional<std::string> sent;  // the call made, when any
    const char* skp_status;           // the fixture SKP's status afterwards
  };
  const Case cases[] = {
      {{{"skpId", "skp-2026"}, {"batal", true}},
       502,
       "POST /api/skp/skp-2026/batalAjukan",
       "Disetujui"},
      {{{"skpId", "skp-2026"}}, 200, "POST /api/skp/skp-2026/ajukan", "Diajukan"},
      {{{"skpId", "skp-2026"}, {"batal", "true"}}, 400, std::nullopt, "Diajukan"},
      {{{"skpId", "skp-2026"}, {"batal", 1}}, 400, std::nullopt, "Diajukan"},
      {{{"skpId", "skp-2026"}, {"batal", true}},
       200,
       "POST /api/skp/skp-2026/batalAjukan",
       "Draft"},
      {{{"skpId", "skp-2026"}, {"batal", false}}, 200, "POST /api/skp/skp-2026/ajukan", "Diajukan"},
  };
  for (const auto& c : cases) {
    app.fake.clear_requests();
    auto r = app.call("POST", "/api/skp-builder/ajukan", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << r.text;
    if (c.status == 400) {
      EXPECT_EQ(r.body["error"], kBatalMustBeBoolean);
    }
    auto sent = app.sent();
    if (c.sent) {
      ASSERT_EQ(sent.size(), 1u) << c.body;
      EXPECT_EQ(sent[0], *c.sent);
      EXPECT_EQ(app.bodies("POST", sent[0].substr(5)).at(0), json::object());
    } else {
      EXPECT_TRUE(sent.empty()) << c.body;
    }
    const json store = app.model.store();
    for (const auto& s : store["skp"])
      if (s["id"] == "skp-2026") {
        EXPECT_EQ(s["status"], c.skp_status) << c.body;
      }
  }
}

}  // namespace
}  // namespace sembrani::planners
