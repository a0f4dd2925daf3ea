// POST /api/connect and GET /api/pegawai/detil for real: the status probe and the three profile
// reads run in headless Chromium on the fake service's page.
#include <gtest/gtest.h>

#include <memory>

#include "db/accounts.h"
#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "support/chromium_suite.h"
#include "support/test_app.h"

namespace sembrani::app {
namespace {

using fakes::Answer;
using fakes::Chromium;
using fakes::FakeEkinerja;
using fakes::PageState;
using testing::TestApp;

json body_of(const HttpResponse& r) {
  return json::parse(r.body);
}

const json kShort = {{"nip", "198501012010011001"},
                     {"nama", "Budi Santoso"},
                     {"jabatan_nama", "Guru"},
                     {"unor_nama", "SD Negeri 1"}};

class ConnectInChromium : public testing::ChromiumSuite {
 protected:
  void SetUp() override {
    for (const char* path :
         {"api/pegawai/profil_singkat", "api/pegawai/detil", "api/pegawai/is_kadis"})
      fake_->script("GET", path, {});
    fake_->clear_requests();
    ChromiumSuite::SetUp();
  }
  HttpResponse connect(const std::optional<json>& body) {
    if (!body) return app_->send("POST", "/api/connect");
    return app_->post_json("/api/connect", *body);
  }
  db::Account account() { return db::get_account(app_->state().storage, "acc_default").value(); }
};

TEST_F(ConnectInChromium, NotSignedIn) {
  fake_->set_page_state(PageState::SignedOut);
  struct Case {
    std::optional<json> body;
    int status;
  };
  for (const auto& c : {Case{json{{"quiet", true}}, 200}, Case{json{{"quiet", "true"}}, 400},
                        Case{std::nullopt, 400}, Case{json{{"force", true}}, 400}}) {
    auto r = connect(c.body);
    EXPECT_EQ(r.status, c.status) << (c.body ? c.body->dump() : "no body");
    json b = body_of(r);
    if (c.status == 200) {
      EXPECT_EQ(b["connected"], false);
      EXPECT_EQ(b["reason"], "WAITING_SSO");
      EXPECT_EQ(b["status"]["tokenInfo"]["authenticated"], false);
    } else {
      EXPECT_EQ(b["error"], "Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.");
    }
  }
  EXPECT_TRUE(fake_->api_requests().empty());

  // No e-Kinerja tab at all: the evaluation's own message.
  ASSERT_TRUE(app_->state().storage.with([&](SQLite::Database& db) {
    db.exec("UPDATE accounts SET cdp_port = " + std::to_string(fakes::unused_port()));
  }));
  auto r = connect(json::object());
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(body_of(r)["error"], "Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.");
  EXPECT_TRUE(body_of(r)["error"].is_string());
}

TEST_F(ConnectInChromium, SignedInStoresIdentityAndProfile) {
  fake_->script("GET", "api/pegawai/profil_singkat", {Answer::envelope(kShort)});
  fake_->script(
      "GET", "api/pegawai/detil",
      {Answer::envelope(
          {{"data", {{"nama_jabatan", "Guru Ahli Pertama"}, {"gol_akhir_nama", "III/b"}}}})});
  fake_->script("GET", "api/pegawai/is_kadis", {Answer::envelope({{"is_kadis", false}})});
  auto r = connect(json{{"quiet", true}});
  ASSERT_EQ(r.status, 200) << r.body;
  json b = body_of(r);
  EXPECT_EQ(b["connected"], true);
  EXPECT_EQ(b["profil"], kShort);
  EXPECT_EQ(b["status"]["mode"], "cdp");
  EXPECT_FALSE(b.contains("warning"));
  EXPECT_EQ(b["account"]["nip"], "198501012010011001");
  EXPECT_EQ(b["account"]["nama"], "Budi Santoso");
  json p = b["account"]["profile"];
  EXPECT_EQ(p["jabatan"], "Guru Ahli Pertama");
  EXPECT_EQ(p["golongan"], "III/b");
  EXPECT_EQ(p["unit_kerja"], "SD Negeri 1");
  EXPECT_EQ(p["is_guru"], true);
  EXPECT_EQ(p["role_label"], "Guru / Pendidikan");
  EXPECT_TRUE(account().last_connected_at.has_value());

  // The three reads, strictly in order.
  auto calls = fake_->api_requests();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].path(), "api/pegawai/profil_singkat");
  EXPECT_EQ(calls[1].path(), "api/pegawai/detil");
  EXPECT_EQ(calls[2].path(), "api/pegawai/is_kadis");

  auto detil = body_of(app_->get("/api/pegawai/detil"))["pegawai"];
  EXPECT_EQ(detil["nama"], "Budi Santoso");
  EXPECT_EQ(detil["jabatan"], "Guru Ahli Pertama");
  EXPECT_FALSE(detil.contains("synced_at"));
}

TEST_F(ConnectInChromium, ProfileReadsThatDoNotStoreAnything) {
  struct Case {
    const char* what;
    std::vector<Answer> short_profile;
    json profil;
  };
  const Case cases[] = {
      {"short profile fails", {Answer::json(500, {{"message", "rusak"}})}, nullptr},
      {"short profile without nip", {Answer::envelope({{"nama", "X"}})}, {{"nama", "X"}}},
      {"short profile with an empty nip", {Answer::envelope({{"nip", ""}})}, {{"nip", ""}}},
      {"short profile that is a list", {Answer::envelope(json::array())}, json::array()},
  };
  for (const auto& c : cases) {
    fake_->script("GET", "api/pegawai/profil_singkat", c.short_profile);
    fake_->clear_requests();
    auto r = connect(json::object());
    ASSERT_EQ(r.status, 200) << c.what << r.body;
    EXPECT_EQ(body_of(r)["profil"], c.profil) << c.what;
    EXPECT_TRUE(account().nip == std::nullopt) << c.what;
    EXPECT_FALSE(account().last_connected_at) << c.what;
    EXPECT_EQ(fake_->api_requests().size(), 1u) << c.what;
  }
}

TEST_F(ConnectInChromium, FailedDetailAndHeadOfOfficeReadsCountAsEmpty) {
  fake_->script("GET", "api/pegawai/profil_singkat",
                {Answer::envelope({{"nip", "1"}, {"pegawai_jabatan", "Kepala Seksi Umum"}})});
  fake_->script("GET", "api/pegawai/detil", {Answer::json(404, {{"message", "x"}})});
  fake_->script("GET", "api/pegawai/is_kadis", {Answer::json(500, {{"message", "x"}})});
  auto r = connect(json::object());
  ASSERT_EQ(r.status, 200) << r.body;
  json p = body_of(r)["account"]["profile"];
  EXPECT_EQ(p["jabatan"], "Kepala Seksi Umum");
  EXPECT_EQ(p["is_kadis"], false);
  EXPECT_EQ(p["is_struktural"], true);
  EXPECT_EQ(body_of(r)["account"]["nip"], "1");
}

TEST_F(ConnectInChromium, AnIdentityThatCannotBeStoredIsSaidSo) {
  // Another account already holds the NIP (the column is unique).
  auto other = db::create_account(
      app_->state().storage, {.label = "Lain", .nip = "198501012010011001"}, app_->state().clock);
  ASSERT_TRUE(other);
  fake_->script("GET", "api/pegawai/profil_singkat", {Answer::envelope(kShort)});
  auto r = connect(json::object());
  ASSERT_EQ(r.status, 200) << r.body;
  json b = body_of(r);
  EXPECT_EQ(b["connected"], true);
  ASSERT_TRUE(b["warning"].is_string());
  EXPECT_TRUE(b["warning"].get<std::string>().starts_with(
      "Data pegawai terbaca, tetapi gagal disimpan ke akun: "));
  EXPECT_TRUE(b["account"]["nip"].is_null());
}

}  // namespace
}  // namespace sembrani::app
