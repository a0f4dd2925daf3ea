// The print pages: the wrapper's forms byte for byte against expected files, the signature
// fields each route sends, the model's pages in their three forms, and the sandboxed preview.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "skp/print_pages.h"
#include "support/ekinerja_app.h"
#include "support/virtual_time.h"

namespace sembrani {
namespace {

using fakes::Answer;
using testing::EkinerjaApp;
using testing::VirtualTime;

const char* kOrigin = "https://kinerja.bkn.go.id";

std::string read_file(const std::string& name) {
  auto path = std::filesystem::path(SEMBRANI_TESTS_DIR) / "skp" / "fixtures" / "print" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(PrintPageWrapper, FormsAgainstExpectedFiles) {
  const char* title = "Evaluasi & <TW1> \"2026\" 'Guru'";
  for (const char* name :
       {"base_in_capitals", "base_without_attributes", "tags_in_capitals", "head_without_body",
        "header_counts_as_head", "bare_fragment", "head_without_closing"}) {
    SCOPED_TRACE(name);
    std::string in = read_file(std::string(name) + ".in.html");
    EXPECT_EQ(skp::print_page_wrapper(in, title, kOrigin),
              read_file(std::string(name) + ".out.html"));
  }
}

TEST(PrintPageWrapper, AnEmptyOrBlankPageComesBackUnchanged) {
  for (const char* page : {"", "   ", " \n\t\r\n "})
    EXPECT_EQ(skp::print_page_wrapper(page, "t", kOrigin), page);
}

class PrintRoutes : public ::testing::Test {
 protected:
  void set_default_place(const std::string& place) {
    ASSERT_TRUE(e.app.state().storage.with([&](SQLite::Database& db) {
      SQLite::Statement q(db, "UPDATE accounts SET default_lokasi = ?1 WHERE id = ?2");
      q.bind(1, place);
      q.bind(2, e.account_id());
      q.exec();
    }));
  }
  json sent_payload() { return json::parse(e.last_sent()->body); }

  VirtualTime time;  // today is 2026-12-31
  EkinerjaApp e{fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), time.sleeper()};
};

TEST_F(PrintRoutes, SignatureFieldsSent) {
  struct Case {
    const char* what;
    const char* route;
    const char* default_place;
    json body;
    json payload;  // the members besides the ids
  };
  const char* skp = "/api/print/skp-html";
  const char* eva = "/api/print/evaluasi-html";
  const json null = nullptr;
  const std::vector<Case> cases = {
      {"nothing given: today and no place",
       skp,
       "",
       json::object(),
       {{"tanggal_pegawai", "2026-12-31"},
        {"lokasi", ""},
        {"anchor_atasan", null},
        {"anchor_pegawai", null}}},
      {"a null first date member wins over tanggal",
       skp,
       "",
       {{"tanggal_pegawai", nullptr}, {"tanggal", "2026-06-30"}},
       {{"tanggal_pegawai", "2026-12-31"},
        {"lokasi", ""},
        {"anchor_atasan", null},
        {"anchor_pegawai", null}}},
      {"tanggal and lokasi_pegawai stand in",
       skp,
       "",
       {{"tanggal", "2026-06-30"},
        {"lokasi_pegawai", " Bandung "},
        {"anchor_atasan", {{"x", 1}}},
        {"anchor_pegawai", 2}},
       {{"tanggal_pegawai", "2026-06-30"},
        {"lokasi", "Bandung"},
        {"anchor_atasan", {{"x", 1}}},
        {"anchor_pegawai", 2}}},
      {"a blank place takes the account's",
       skp,
       "Sukabumi",
       {{"lokasi", "   "}},
       {{"tanggal_pegawai", "2026-12-31"},
        {"lokasi", "Sukabumi"},
        {"anchor_atasan", null},
        {"anchor_pegawai", null}}},
      {"a blank place without a default stays empty",
       skp,
       "",
       {{"lokasi", "   "}, {"lokasi_pegawai", "Garut"}},
       {{"tanggal_pegawai", "2026-12-31"},
        {"lokasi", ""},
        {"anchor_atasan", null},
        {"anchor_pegawai", null}}},
      {"evaluation: the employee's place for both",
       eva,
       "",
       {{"lokasi_pegawai", " Cianjur "}},
       {{"tanggal_pegawai", "2026-12-31"},
        {"tanggal_atasan", "2026-12-31"},
        {"lokasi_pegawai", "Cianjur"},
        {"lokasi_atasan", "Cianjur"}}},
      {"evaluation: the default replaces a given superior's place",
       eva,
       "Sukabumi",
       {{"lokasi_pegawai", " "}, {"lokasi_atasan", "Bogor"}},
       {{"tanggal_pegawai", "2026-12-31"},
        {"tanggal_atasan", "2026-12-31"},
        {"lokasi_pegawai", "Sukabumi"},
        {"lokasi_atasan", "Sukabumi"}}},
      {"evaluation: the employee's date for both",
       eva,
       "",
       {{"tanggal_pegawai", "2026-04-01"}},
       {{"tanggal_pegawai", "2026-04-01"},
        {"tanggal_atasan", "2026-04-01"},
        {"lokasi_pegawai", ""},
        {"lokasi_atasan", ""}}},
      {"evaluation: every member its own",
       eva,
       "",
       {{"tanggal", "2026-04-02"},
        {"tanggal_atasan", "2026-04-05"},
        {"lokasi", "Garut"},
        {"lokasi_atasan", "  "}},
       {{"tanggal_pegawai", "2026-04-02"},
        {"tanggal_atasan", "2026-04-05"},
        {"lokasi_pegawai", "Garut"},
        {"lokasi_atasan", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_default_place(c.default_place);
    json body = c.body;
    body["skpId"] = "skp-2026";
    body["periode"] = "2026-1";
    auto res = e.call("POST", c.route, body);
    EXPECT_EQ(res.status, 200) << res.text;
    json expected = c.payload;
    if (std::string_view(c.route) == skp) {
      expected["id"] = "skp-2026";
      EXPECT_EQ(e.last_sent()->target, "/api/skp/skp-2026/cetak_html");
    } else {
      expected["skp_id"] = "skp-2026";
      expected["periode"] = "2026-1";
      EXPECT_EQ(e.last_sent()->target,
                "/api/skp/skp-2026/penilaian/2026-1/cetak_dokumen_evaluasi_html");
    }
    EXPECT_EQ(sent_payload(), expected);
  }
}

TEST_F(PrintRoutes, PagesInTheirThreeFormsAndTheirTitles) {
  const std::string origin = e.fake.origin();
  auto skp = e.call("POST", "/api/print/skp-html", json{{"skpId", "skp-2026"}});
  ASSERT_EQ(skp.status, 200) << skp.text;
  EXPECT_EQ(skp.body["title"], "SKP_skp-2026");
  const std::string page = e.model.store()["cetak"]["skp-2026"]["skp"];
  EXPECT_EQ(skp.body["html"], skp::print_page_wrapper(page, "SKP_skp-2026", origin));
  EXPECT_TRUE(skp.body["html"].get<std::string>().starts_with(
      "<!DOCTYPE html><HTML><HEAD><base href=\"" + origin + "/\"><meta charset=\"utf-8\">"));

  struct Case {
    const char* periode;
    const char* title;
    std::string html;  // "{origin}" stands for the fake's origin
  };
  const std::vector<Case> cases = {
      // An object whose html is a bare fragment: a generated document with the escaped title.
      {"2026-1", "Evaluasi TW I & <Kinerja> \"2026\" 'Guru'",
       read_file("model_evaluasi_2026-1.out.html")},
      // The page as a bare text: the fallback title from the period id.
      {"2026-2", "Evaluasi_2",
       skp::print_page_wrapper("<div class=\"evaluasi\">Evaluasi Triwulan II</div>", "Evaluasi_2",
                               "{origin}")},
      // An object whose html is no text prints its raw page.
      {"2026-3-h", "Evaluasi_3-h",
       skp::print_page_wrapper("<html><head><title>TW III</title></head><body><p>Evaluasi Triwulan "
                               "III</p></body></html>",
                               "", "{origin}")},
      // No page at all: the empty page comes back empty, without a preview.
      {"2026-4", "Evaluasi_4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.periode);
    auto res = e.call("POST", "/api/print/evaluasi-html",
                      json{{"skpId", "skp-2026"}, {"periode", c.periode}});
    ASSERT_EQ(res.status, 200) << res.text;
    EXPECT_EQ(res.body["title"], c.title);
    EXPECT_EQ(res.body["html"], replace_all(c.html, "{origin}", origin));
    EXPECT_EQ(res.body["previewUrl"].is_null(), c.html.empty());
  }
}

TEST_F(PrintRoutes, FallbackTitlesAndOddReplies) {
  struct Case {
    const char* skp_id;
    json data;
    const char* title;
    const char* html;
  };
  const std::vector<Case> cases = {
      {"abc", {{"html", "<p>x</p>"}, {"title", 5}}, "SKP_abc", nullptr},
      {"abcdefghijklmnopqrst", "<p>x</p>", "SKP_abcdefgh", nullptr},
      {"abc", {{"title", "Judul saja"}}, "Judul saja", ""},
      {"abc", json::array({"<p>x</p>"}), "SKP_abc", ""},
      {"abc", 42, "SKP_abc", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skp_id);
    e.model.fault("POST", std::string("api/skp/") + c.skp_id + "/cetak_html",
                  {Answer::envelope(c.data)});
    auto res = e.call("POST", "/api/print/skp-html", json{{"skpId", c.skp_id}});
    ASSERT_EQ(res.status, 200) << res.text;
    EXPECT_EQ(res.body["title"], c.title);
    if (c.html) {
      EXPECT_EQ(res.body["html"], c.html);
    }
  }
  e.model.fault("POST", "api/skp/abc/cetak_html", {Answer::json(401, {{"message", "x"}})});
  auto res = e.call("POST", "/api/print/skp-html", json{{"skpId", "abc"}});
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body["error"],
            "Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.");
}

TEST_F(PrintRoutes, ThePreviewIsServedUnderTheSandboxingPolicyAndExpires) {
  auto res = e.call("POST", "/api/print/skp-html", json{{"skpId", "skp-2026"}});
  ASSERT_EQ(res.status, 200) << res.text;
  const std::string url = res.body["previewUrl"];
  ASSERT_TRUE(url.starts_with("/api/print/preview?id=")) << url;

  auto preview = e.app.get(url);
  EXPECT_EQ(preview.status, 200);
  EXPECT_EQ(preview.body, res.body["html"]);
  EXPECT_EQ(preview.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(preview.header("content-security-policy"),
            "sandbox allow-scripts allow-modals; default-src " + e.fake.origin() +
                " https: data: blob: 'unsafe-inline' 'unsafe-eval'; form-action 'none'");
  EXPECT_EQ(preview.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(preview.header("referrer-policy"), "no-referrer");

  auto unknown = e.app.get("/api/print/preview?id=00112233445566778899aabbccddeeff");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(parse_json(unknown.body).value_or(json())["error"], skp::kPreviewNotFound);

  time.advance(skp::kPreviewLifetime);
  EXPECT_EQ(e.app.get(url).status, 404);
}

TEST(PrintPreviews, KeepAtMostTheNewestSixteen) {
  VirtualTime time;
  Clock clock = time.clock();
  Guarded<skp::PrintPreviews> previews;
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    ids.push_back(*skp::keep_print_preview(previews, clock, std::to_string(i), kOrigin));
    time.advance(std::chrono::milliseconds(1));
  }
  previews.with([&](skp::PrintPreviews& p) {
    EXPECT_EQ(p.entries.size(), skp::kPreviewCap);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p.entries.contains(ids[i]), i >= 4) << i;
  });
}

}  // namespace
}  // namespace sembrani
