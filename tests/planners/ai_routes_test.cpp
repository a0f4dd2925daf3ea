// POST /api/ai/generate-skp and /api/ai/generate-templates over real HTTP against the fake
// Gemini endpoint: the prompt sent for a fixed profile and request, and the built-in answer that
// stands in for every unusable Gemini answer.
#include <gtest/gtest.h>

#include "daily/plan_route.h"
#include "db/accounts.h"
#include "generator/ai_prompt.h"
#include "generator/skp_draft.h"
#include "support/helpers.h"
#include "support/planner_app.h"

namespace sembrani::planners {
namespace {

using fakes::Answer;
using fakes::FakeGemini;
using testing::PlannerApp;

const json kProfile = {{"jabatan", "  Analis Keuangan "},
                       {"jenis_jabatan", "Fungsional"},
                       {"unit_kerja", "Badan Keuangan Daerah"},
                       {"unor_induk", "   "},
                       {"instansi", "Pemerintah Kabupaten Sukamaju"},
                       {"is_guru", "true"},
                       {"is_kadis", false},
                       {"is_rangkap", true}};

class AiRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto done = db::update_account_identity(app.app->state().storage, app.account_id,
                                            "199001012020121001", std::nullopt, kProfile, Clock{});
    ASSERT_TRUE(done) << done.error();
  }

  testing::ApiAnswer skp(const json& body) {
    return app.call("POST", "/api/ai/generate-skp", body);
  }
  testing::ApiAnswer templates(const json& body) {
    return app.call("POST", "/api/ai/generate-templates", body);
  }
  std::string last_prompt() {
    auto sent = app.gemini.requests();
    if (sent.empty()) return "";
    return json::parse(sent.back().body).value("input", "");
  }

  PlannerApp app;
};

TEST_F(AiRoutes, SkpPromptForAFixedProfileAndRequest) {
  app.set_gemini_key("k");
  app.gemini.queue({FakeGemini::steps_answer({R"({"rhks": []})"})});
  auto r = skp({{"jabatan", "Analis Anggaran"},
                {"unitKerja", "Bidang Anggaran"},
                {"year", 2027},
                {"referenceText", "  catatan\nkedua  "},
                {"existingRhks", json::array({{{"deskripsi", "tidak masuk prompt"}}})},
                {"model", "gemini-4-argon"},
                {"note", "tidak dibaca"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body, (json{{"ok", true},
                          {"source", "gemini"},
                          {"model", "gemini-4-argon"},
                          {"suggestion", {{"rhks", json::array()}}}}));
  const std::string want =
      "Kamu adalah ahli penyusunan SKP ASN Indonesia (PermenPANRB 6/2022) tahun 2027. Jabatan: "
      "Analis Anggaran | Unit: Bidang Anggaran.\n"
      "Jabatan pegawai: Analis Keuangan\n"
      "Jenis jabatan: Fungsional\n"
      "Unit kerja: Badan Keuangan Daerah\n"
      "Instansi: Pemerintah Kabupaten Sukamaju\n"
      "Konteks khusus: Rangkap jabatan (Plt./Plh./Pj.) — padukan tugas pokok jabatan definitif "
      "dengan koordinasi, paraf/persetujuan, dan pengawasan tugas tambahan.\n"
      "Referensi user:\n  catatan\nkedua  \n"
      "Kembalikan HANYA JSON valid: { \"rhks\": [{ \"jenis\": \"utama\", \"deskripsi\": \"...\", "
      "\"indikators\": [{ \"aspek\": \"kuantitas\", \"deskripsi\": \"...\", \"target\": \"4 "
      "Dokumen\", \"is_trajectory\": \"1\", \"trajectory_reason\": \"...\" }] }], \"lampiran\": "
      "{ \"dukungan\": \"...\", \"pertanggungjawaban\": \"...\", \"konsekuensi\": \"...\" } }";
  EXPECT_EQ(last_prompt(), want);
  EXPECT_EQ(std::string(generator::kSkpPromptShape).size(), 304u);
  EXPECT_EQ(json::parse(app.gemini.requests().back().body)["model"], "gemini-4-argon");
}

TEST_F(AiRoutes, SkpPromptChoices) {
  app.set_gemini_key("k");
  std::string long_reference(6000, 'r');
  struct Case {
    json body;
    std::string head;  // the prompt's first line
    bool with_reference;
  };
  const Case cases[] = {
      {{{"jabatan", "ASN"}, {"unitKerja", "Instansi Pemerintah"}, {"year", -5}},
       "tahun -5. Jabatan:   Analis Keuangan  | Unit: Badan Keuangan Daerah.",
       false},
      {{{"jabatan", " ASN"}, {"unitKerja", "   "}, {"year", "2030"}, {"referenceText", "  "}},
       "Jabatan:  ASN | Unit: Badan Keuangan Daerah.",
       false},
      {{{"jabatan", 5}, {"referenceText", long_reference}}, "Jabatan:   Analis Keuangan  |", true},
  };
  for (const auto& c : cases) {
    app.gemini.queue({FakeGemini::steps_answer({R"({"rhks": []})"})});
    ASSERT_EQ(skp(c.body).status, 200);
    std::string prompt = last_prompt();
    std::string first = prompt.substr(0, prompt.find('\n'));
    EXPECT_NE(first.find(c.head), std::string::npos) << first;
    EXPECT_EQ(prompt.find("Referensi user:") != std::string::npos, c.with_reference) << prompt;
    if (c.with_reference) {
      EXPECT_NE(prompt.find("Referensi user:\n" + std::string(5000, 'r') + "\n"),
                std::string::npos);
      EXPECT_EQ(prompt.find(std::string(5001, 'r')), std::string::npos);
    }
  }
  // A text year, or none, is next UTC year.
  auto year = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(
                                              std::chrono::system_clock::now())}
                  .year();
  EXPECT_NE(last_prompt().find("tahun " + std::to_string(int(year) + 1) + "."), std::string::npos);
}

TEST_F(AiRoutes, SkpFallsBackToTheBuiltInProposal) {
  const json request = {{"jabatan", "Pranata Komputer"}, {"unitKerja", "Diskominfo"}};
  const json local =
      generator::local_skp_generator(json::array(), "Pranata Komputer", "Diskominfo", false);
  const json proposal = {{"rhks", {{{"deskripsi", "<b>dari AI</b>"}}}}, {"lampiran", "x"}};

  // No key: the built-in proposal with the role, and no request.
  auto none = skp(request);
  EXPECT_EQ(none.body, (json{{"ok", true},
                             {"source", "local-smart"},
                             {"model", nullptr},
                             {"roleProfile", none.body["roleProfile"]},
                             {"suggestion", local}}));
  EXPECT_TRUE(none.body["roleProfile"].is_string());
  EXPECT_FALSE(none.body["roleProfile"].get<std::string>().empty());
  EXPECT_TRUE(app.gemini.requests().empty());

  app.set_gemini_key("k");
  struct Case {
    const char* name;
    Answer answer;
    bool gemini;
  };
  const Case cases[] = {
      {"plain JSON", FakeGemini::steps_answer({proposal.dump()}), true},
      {"fenced", FakeGemini::fenced_json(proposal), true},
      {"prose around", FakeGemini::prose_around(proposal), true},
      {"an array", FakeGemini::steps_answer({json::array({proposal}).dump()}), false},
      {"no rhks array", FakeGemini::steps_answer({R"({"rhks": "x", "lampiran": {}})"}), false},
      {"not JSON", FakeGemini::steps_answer({"Maaf, saya tidak bisa."}), false},
      {"429", FakeGemini::rate_limited(), false},
      {"refused key", FakeGemini::refused_key(), false},
      {"blocked", FakeGemini::blocked(), false},
      {"not JSON at all", Answer::text(200, "<html>"), false},
      {"a proposal nested 100,000 deep",
       FakeGemini::steps_answer({R"({"rhks": [)" + testing::nested_arrays(100000) + "]}"}), false},
      {"an answer nested 100,000 deep",
       Answer::text(200, R"({"steps": )" + testing::nested_arrays(100000) + "}",
                    "application/json"),
       false},
  };
  for (const auto& c : cases) {
    app.gemini.queue({c.answer});
    auto r = skp(request);
    ASSERT_EQ(r.status, 200) << c.name;
    if (c.gemini) {
      // Passed on unchanged, as data: the page escapes it.
      EXPECT_EQ(r.body, (json{{"ok", true},
                              {"source", "gemini"},
                              {"model", "gemini-4-hydrogen"},
                              {"suggestion", proposal}}))
          << c.name;
    } else {
      EXPECT_EQ(
          r.body,
          (json{
              {"ok", true}, {"source", "local-smart"}, {"model", nullptr}, {"suggestion", local}}))
          << c.name;
    }
  }
}

TEST_F(AiRoutes, SkpFallbackNormalisesTheBuilderRhks) {
  app.set_gemini_key("k");
  app.gemini.queue({FakeGemini::rate_limited()});
  json existing = json::array({{{"deskripsi", " Satu "}, {"selected", true}}});
  auto r = skp({{"existingRhks", existing}});
  EXPECT_EQ(r.body["suggestion"], generator::local_skp_generator(existing, "  Analis Keuangan ",
                                                                 "Badan Keuangan Daerah", false));
  EXPECT_EQ(r.body["suggestion"]["rhks"][0]["deskripsi"], "Satu");
}

TEST_F(AiRoutes, TemplatesPromptAndCount) {
  app.set_gemini_key("k");
  app.gemini.queue({FakeGemini::steps_answer({R"({"ra-1": ["a"]})"})});
  json rows = json::array({{{"id", "ra-1"}, {"rhk_text", "RHK A"}, {"deskripsi", "Menyusun"}},
                           {{"rhk_text", "RHK B"}, {"deskripsi", 7}},
                           "bukan objek"});
  auto r = templates({{"renaksis", rows}, {"count", "+12"}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, (json{{"ok", true},
                          {"source", "gemini"},
                          {"model", "gemini-4-hydrogen"},
                          {"templates", {{"ra-1", {"a"}}}}}));
  const std::string want =
      "Kamu adalah asisten administrasi ASN Indonesia.\n"
      "Jabatan pegawai: Analis Keuangan\n"
      "Jenis jabatan: Fungsional\n"
      "Unit kerja: Badan Keuangan Daerah\n"
      "Instansi: Pemerintah Kabupaten Sukamaju\n"
      "Konteks khusus: Rangkap jabatan (Plt./Plh./Pj.) — padukan tugas pokok jabatan definitif "
      "dengan koordinasi, paraf/persetujuan, dan pengawasan tugas tambahan.\n"
      "Buatkan 12 variasi kalimat kegiatan harian yang natural, konkret, profesional, "
      "berbeda-beda (maks 180 karakter) untuk setiap Rencana Aksi berikut.\n"
      "Kembalikan HANYA JSON valid tanpa markdown: { \"<renaksi_id>\": [\"kegiatan 1\", ...] }.\n"
      "- renaksi_id=\"ra-1\" | RHK=\"RHK A\" | Deskripsi=\"Menyusun\"\n"
      "- renaksi_id=\"\" | RHK=\"RHK B\" | Deskripsi=\"\"\n"
      "- renaksi_id=\"\" | RHK=\"\" | Deskripsi=\"\"";
  EXPECT_EQ(last_prompt(), want);
}

TEST_F(AiRoutes, TemplatesCountWithoutKey) {
  json rows =
      json::array({{{"id", "ra-1"}, {"rhk_text", "RHK A"}, {"deskripsi", "Menyusun laporan"}},
                   {{"rhk_text", "tanpa id"}},
                   {{"id", ""}, {"deskripsi", "kosong"}}});
  struct Case {
    json count;
    std::size_t n;
  };
  const Case cases[] = {{8, 8},
                        {1, 3},
                        {40, 15},
                        {"12", 12},
                        {"+7", 7},
                        {-2, 10},
                        {2.5, 10},
                        {"12a", 10},
                        {"+", 10},
                        {nullptr, 10},
                        {"99999999999999999999999", 10},
                        {0, 3}};
  for (const auto& c : cases) {
    json body = {{"renaksis", rows}};
    if (!c.count.is_null()) body["count"] = c.count;
    auto r = templates(body);
    ASSERT_EQ(r.status, 200) << c.count;
    EXPECT_EQ(r.body["source"], "local-smart");
    EXPECT_TRUE(r.body["roleProfile"].is_string());
    ASSERT_EQ(r.body["templates"].size(), 1u) << c.count;  // only the row with an id
    EXPECT_EQ(r.body["templates"]["ra-1"].size(), c.n) << c.count;
  }
  EXPECT_TRUE(app.gemini.requests().empty());
}

TEST_F(AiRoutes, TemplatesFallBackOnAnythingButAnObject) {
  app.set_gemini_key("k");
  json rows = json::array({{{"id", "ra-1"}, {"deskripsi", "Menyusun laporan"}}});
  const json local =
      generator::local_template_variants(rows, 10, "  Analis Keuangan ", "Badan Keuangan Daerah",
                                         false, daily::program_plan_deps().classify);
  const Answer answers[] = {FakeGemini::steps_answer({R"(["a", "b"])"}),
                            FakeGemini::steps_answer({"tanpa json"}), FakeGemini::rate_limited(),
                            FakeGemini::blocked()};
  for (const auto& a : answers) {
    app.gemini.queue({a});
    auto r = templates({{"renaksis", rows}});
    EXPECT_EQ(
        r.body,
        (json{{"ok", true}, {"source", "local-smart"}, {"model", nullptr}, {"templates", local}}))
        << a.body;
  }
  app.gemini.queue({FakeGemini::fenced_json({{"ra-1", {"<i>x</i>"}}})});
  EXPECT_EQ(templates({{"renaksis", rows}}).body["templates"], (json{{"ra-1", {"<i>x</i>"}}}));
}

TEST(AiRoutesAccount, NoAccountAnswers500) {
  PlannerApp app;
  auto done =
      app.app->state().storage.with([](SQLite::Database& db) { db.exec("DELETE FROM accounts"); });
  ASSERT_TRUE(done) << done.error();
  for (const char* path : {"/api/ai/generate-skp", "/api/ai/generate-templates"}) {
    auto r = app.call("POST", path, json::object());
    EXPECT_EQ(r.status, 500) << path;
    EXPECT_EQ(r.body["error"], "Tidak ada akun tersimpan.") << path;
  }
}

}  // namespace
}  // namespace sembrani::planners
