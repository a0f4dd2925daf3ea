// The assessment PDF on the direct road (no browser: the cached token), on virtual time: the
// queue, its polling, the download's checks, the reply's headers and names.
#include <gtest/gtest.h>

#include "skp/penilaian_pdf.h"
#include "support/ekinerja_app.h"
#include "support/virtual_time.h"
#include "util/crypto.h"

namespace sembrani {
namespace {

using fakes::Answer;
using std::chrono::milliseconds;
using testing::EkinerjaApp;
using testing::VirtualTime;

std::string fixture_pdf(const EkinerjaApp& e, const char* periode) {
  return *crypto::base64_decode(
      e.model.store()["cetak"]["skp-2026"]["pdf"][periode].get<std::string>());
}

class PenilaianPdf : public ::testing::Test {
 protected:
  HttpResponse request(const json& body) {
    return e.app.send("POST", "/api/print/penilaian-pdf", dump_compact(body),
                      {{"Content-Type", "application/json"}});
  }
  static json error_of(const HttpResponse& r) {
    return parse_json(r.body).value_or(json())["error"];
  }
  int reads(const std::string& job) {
    int n = 0;
    for (const auto& r : e.fake.api_requests())
      if (r.target == "/api/skp/cetak_status/" + job) ++n;
    return n;
  }

  VirtualTime time;
  EkinerjaApp e{fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), time.sleeper()};
};

TEST_F(PenilaianPdf, TheFileByteForByteWithItsHeaders) {
  auto res = request({{"skpId", "skp-2026"}, {"periode", "2026-1"}, {"lokasi", " Sukabumi "}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.body, fixture_pdf(e, "2026-1"));
  EXPECT_EQ(res.header("content-type"), "application/pdf");
  EXPECT_EQ(res.header("content-disposition"), "attachment; filename=\"penilaian_1.pdf\"");
  EXPECT_EQ(res.header("x-content-type-options"), "nosniff");

  const auto sent = e.sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "POST /api/skp/skp-2026/penilaian/2026-1/cetak");
  EXPECT_EQ(json::parse(e.fake.api_requests()[0].body), (json{{"skp_id", "skp-2026"},
                                                              {"periode", "2026-1"},
                                                              {"tanggal_pegawai", "2026-12-31"},
                                                              {"lokasi", "Sukabumi"}}));
  EXPECT_EQ(sent[3], "GET /api/skp/cetak_download/pdf-1");
  // A job that is ready at once is still asked about only after the first interval.
  EXPECT_EQ(time.sleeps(), (std::vector<milliseconds>{milliseconds(1400), milliseconds(1400)}));
}

TEST_F(PenilaianPdf, ADownloadThatIsNoPdfAnswers502) {
  struct Case {
    const char* what;
    const char* periode;  // the model's file for it
    std::optional<Answer> download;
  };
  const std::vector<Case> cases = {
      {"a web page", "2026-2", std::nullopt},
      {"an empty file", "2026-4", std::nullopt},
      {"a web page labelled as a PDF", "2026-1",
       Answer::text(200, "<html><script>fetch('/api/accounts')</script></html>",
                    "application/pdf")},
      {"an empty 204", "2026-1", Answer::text(204, "", "application/pdf")},
  };
  int job = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = "pdf-" + std::to_string(++job);
    if (c.download) e.model.fault("GET", "api/skp/cetak_download/" + id, {*c.download});
    auto res = request({{"skpId", "skp-2026"}, {"periode", c.periode}});
    EXPECT_EQ(res.status, 502);
    EXPECT_EQ(res.header("content-type"), "application/json");
    EXPECT_EQ(error_of(res), "File unduhan rusak.");
    EXPECT_EQ(e.last_sent()->target, "/api/skp/cetak_download/" + id);
  }
}

TEST_F(PenilaianPdf, TheQueue) {
  struct Case {
    const char* what;
    std::optional<json> queued;  // the queue reply's data, when scripted
    std::vector<Answer> states;  // the job's status answers, when scripted
    int status;
    const char* error;
    int reads;
  };
  const std::vector<Case> cases = {
      {"a numeric job_id fails at once, even beside a text id",
       json{{"job_id", 12}, {"id", "pdf-1"}},
       {},
       502,
       "Server BKN tidak mengembalikan nomor antrean PDF.",
       0},
      {"queue data that is not an object",
       json("pdf-1"),
       {},
       502,
       "Server BKN tidak mengembalikan nomor antrean PDF.",
       0},
      {"READY in capitals is not ready",
       std::nullopt,
       {Answer::envelope({{"status", "READY"}})},
       502,
       "Antrean PDF BKN terlalu lama (45 detik). Coba gunakan tombol Cetak HTML atau ulangi "
       "sebentar lagi.",
       33},
      {"failed with an empty error",
       std::nullopt,
       {Answer::envelope({{"status", "processing"}}),
        Answer::envelope({{"status", "failed"}, {"error", ""}})},
       502,
       "",
       2},
      {"failed without an error text",
       std::nullopt,
       {Answer::envelope({{"status", "failed"}, {"error", 5}})},
       502,
       "Server BKN gagal membuat PDF penilaian.",
       1},
      {"a status read that fails ends the request",
       std::nullopt,
       {Answer::json(404, {{"message", "Antrean tidak dikenal"}})},
       502,
       "Antrean tidak dikenal",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualTime t;
    EkinerjaApp app(fakes::EkinerjaModel::fixture("pegawai.json"), t.clock(), t.sleeper());
    if (c.queued)
      app.model.fault("POST", "api/skp/skp-2026/penilaian/2026-1/cetak",
                      {Answer::envelope(*c.queued)});
    if (!c.states.empty()) app.model.script_jobs("pdf", c.states);
    auto res = app.call("POST", "/api/print/penilaian-pdf",
                        json{{"skpId", "skp-2026"}, {"periode", "2026-1"}});
    EXPECT_EQ(res.status, c.status) << res.text;
    EXPECT_EQ(res.body["error"], c.error);
    int reads = 0;
    for (const auto& r : app.fake.api_requests())
      if (r.target.starts_with("/api/skp/cetak_status/")) ++reads;
    EXPECT_EQ(reads, c.reads);
  }
}

TEST_F(PenilaianPdf, AJobNumberFromIdAndAFileNameFromAnOddPeriod) {
  // Only `id`: polled and downloaded under it. The period's id part "ab/cd efgh" gives its first
  // eight characters, the slash and the blank made "_".
  const std::string periode = "2026-ab/cd efgh";
  const std::string queue = "api/skp/skp-2026/penilaian/" + periode + "/cetak";
  e.model.fault("POST", queue, {Answer::envelope({{"id", "antre 9"}})});
  e.model.fault("GET", "api/skp/cetak_status/antre 9", {Answer::envelope({{"status", "ready"}})});
  const std::string bytes("%PDF-1.7\n\xff\x00 isi", 15);
  e.model.fault("GET", "api/skp/cetak_download/antre 9",
                {Answer::text(200, bytes, "application/octet-stream")});
  auto res = request({{"skpId", "skp-2026"}, {"periode", periode}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.body, bytes);
  EXPECT_EQ(res.header("content-type"), "application/pdf");
  EXPECT_EQ(res.header("content-disposition"), "attachment; filename=\"penilaian_ab_cd_ef.pdf\"");
  EXPECT_EQ(e.sent()[1], "GET /api/skp/cetak_status/antre%209");
  EXPECT_EQ(e.sent()[2], "GET /api/skp/cetak_download/antre%209");
}

TEST_F(PenilaianPdf, WithoutAnyRoadTheQueueCallsMessageComesBack) {
  cdp::token_cache_remove(e.app.state().cdp.tokens, e.port());
  auto res = request({{"skpId", "skp-2026"}, {"periode", "2026-1"}});
  EXPECT_EQ(res.status, 502);
  EXPECT_FALSE(error_of(res).get<std::string>().empty());
  EXPECT_TRUE(e.sent().empty());
}

// The builder over calls the test writes, no service behind them: what each call is handed, and
// what comes of the file it fetches.
TEST(PenilaianPdfBuilder, TheCallsSeeTheDocumentAndOnlyAPdfComesBack) {
  const cdp::KinerjaFailure refused{cdp::FailureKind::Refused, 404, "Berkas tidak ada"};
  struct Case {
    const char* what;
    cdp::KinerjaResult<std::string> file;
    cdp::KinerjaResult<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a PDF", std::string("%PDF-1.7 isi"), std::string("%PDF-1.7 isi")},
      {"a web page", std::string("<html>%PDF-</html>"),
       std::unexpected(
           cdp::KinerjaFailure{cdp::FailureKind::Refused, std::nullopt, skp::kFileCorrupt})},
      {"a failed download, as it failed", std::unexpected(refused), std::unexpected(refused)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualTime t;
    std::vector<std::string> seen;
    skp::PenilaianPdfCalls calls{
        [&](std::string_view skp_id, std::string_view periode,
            const json& payload) -> cdp::KinerjaResult<json> {
          seen.push_back(std::string(skp_id) + " " + std::string(periode) + " " +
                         dump_compact(payload));
          return json{{"job_id", "j 1"}};
        },
        [&](const std::string& job) -> cdp::KinerjaResult<json> {
          seen.push_back("status " + job);
          return json{{"status", seen.size() < 3 ? "processing" : "ready"}};
        },
        [&](const std::string& job) -> cdp::KinerjaResult<std::string> {
          seen.push_back("download " + job);
          return c.file;
        },
    };
    auto got = skp::build_penilaian_pdf(calls, {"skp-1", "2026-2", {"2026-06-30", "Bogor"}},
                                        t.clock(), t.sleeper());
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(skp-1 2026-2 {"lokasi":"Bogor","periode":"2026-2","skp_id":"skp-1",)"
                        R"("tanggal_pegawai":"2026-06-30"})",
                        "status j 1", "status j 1", "download j 1"}));
  }
}

TEST(PageDownloadScript, CarriesThePathAndMethodAsJsonTexts) {
  std::string s = skp::page_download_script("/api/skp/cetak_download/a\"b", "GET");
  EXPECT_NE(s.find(R"(const path = "/api/skp/cetak_download/a\"b";)"), std::string::npos) << s;
  EXPECT_NE(s.find(R"(const method = "GET";)"), std::string::npos) << s;
}

}  // namespace
}  // namespace sembrani
