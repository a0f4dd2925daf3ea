// The assessment PDF on the page road: every e-Kinerja call, the download of the file's bytes
// included, runs in headless Chromium on the fake's signed-in page.
#include <gtest/gtest.h>

#include "fakes/chromium.h"
#include "support/ekinerja_app.h"
#include "support/virtual_time.h"
#include "util/crypto.h"

namespace sembrani {
namespace {

using fakes::Answer;

class PdfPageRoad : public ::testing::Test {
 protected:
  void SetUp() override { e.use_port(browser.port()); }

  HttpResponse request(const char* periode) {
    return e.app.send("POST", "/api/print/penilaian-pdf",
                      dump_compact(json{{"skpId", "skp-2026"}, {"periode", periode}}),
                      {{"Content-Type", "application/json"}});
  }

  testing::VirtualTime time;
  testing::EkinerjaApp e{fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(),
                         time.sleeper()};
  fakes::Chromium browser{e.fake.origin() + "/skp"};
};

TEST_F(PdfPageRoad, TheFileByteForByteThroughThePage) {
  auto res = request("2026-1");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.body,
            *crypto::base64_decode(
                e.model.store()["cetak"]["skp-2026"]["pdf"]["2026-1"].get<std::string>()));
  EXPECT_EQ(res.header("content-type"), "application/pdf");
  EXPECT_EQ(res.header("content-disposition"), "attachment; filename=\"penilaian_1.pdf\"");
  auto download = e.last_sent();
  ASSERT_TRUE(download);
  EXPECT_EQ(download->target, "/api/skp/cetak_download/pdf-1");
  EXPECT_TRUE(download->cookie(fakes::kPageSessionCookie))
      << "the download did not come from the page";
}

TEST_F(PdfPageRoad, ThePagesFailuresAnswer502) {
  struct Case {
    const char* what;
    std::optional<Answer> download;
    const char* periode;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a web page instead of the file", std::nullopt, "2026-2", "File unduhan rusak."},
      {"the service refuses the download", Answer::json(404, {{"message", "Not Found"}}), "2026-1",
       "Gagal mengunduh file PDF dari server e-Kinerja BKN."},
  };
  int job = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = "pdf-" + std::to_string(++job);
    if (c.download) e.model.fault("GET", "api/skp/cetak_download/" + id, {*c.download});
    auto res = request(c.periode);
    EXPECT_EQ(res.status, 502);
    EXPECT_EQ(parse_json(res.body).value_or(json())["error"], c.error);
  }
}

}  // namespace
}  // namespace sembrani
