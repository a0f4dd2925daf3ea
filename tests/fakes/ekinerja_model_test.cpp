// The fake service's model of one employee, spoken to over HTTP as the program speaks to it:
// reads are views of one store, a deleted record is gone, a second delete answers "not found",
// the fault queue answers first and then gives way; and the program fake_ekinerja --model.
#include <gtest/gtest.h>

#include "fakes/ekinerja_fake.h"
#include "fakes/ekinerja_model.h"
#include "fakes/fake_test_support.h"
#include "support/child_process.h"

namespace sembrani::fakes {
namespace {

using test::body_json;
using test::http;

// The token matches the one SetUp makes the fake accept; a request sent without these headers gets
// 401.
const HttpHeaders kAuth = {{"Authorization", "Bearer T"}, {"Content-Type", "application/json"}};

// GoogleTest builds a new fixture object for each test, so each starts from a model freshly loaded
// from pegawai.json and the writes of one test do not reach the next.
class Model : public ::testing::Test {
 protected:
  void SetUp() override {
    model.install(fake);
    fake.accept_token("T");
  }
  // Returns the raw response, for the tests that expect a refusal or a fault.
  HttpResponse call(const std::string& method, const std::string& path,
                    std::optional<std::string> body = std::nullopt) {
    return http(method, fake.origin() + path, kAuth, std::move(body));
  }
  // For requests that should succeed: checks for status 200 and unwraps the envelope's data. The
  // check does not stop the test, so after a failure the caller goes on with whatever data the
  // reply held.
  nlohmann::json data(const std::string& method, const std::string& path,
                      std::optional<std::string> body = std::nullopt) {
    auto res = call(method, path, std::move(body));
    EXPECT_EQ(res.status, 200) << method << " " << path << ": " << res.body;
    return body_json(res)["data"];
  }

  FakeEkinerja fake;
  EkinerjaModel model{EkinerjaModel::fixture("pegawai.json")};
};

// Follows one plan through its life: written, seen in two different views, deleted, and then
// refused for both a second delete and an update.
TEST_F(Model, AWriteShowsInTheReadsThatFollowAndADeletedRecordIsGone) {
  const std::string base = "/api/skp/skp-2026/penilaian/2026-2";
  auto added = data("POST", base + "/rencana_aksi",
                    R"({"mode":"add","id":null,"deskripsi":"Baru","skp_rhk_id":"rhk-1",
                        "skp_indikator_id":"ind-2"})");
  std::string id = added["id"];
  EXPECT_EQ(added["deskripsi"], "Baru");
  // The mode steers the request and must not end up in the stored record.
  EXPECT_FALSE(added.contains("mode"));

  auto plans = data("GET", base + "/rencana_aksi");
  // The plan was sent for ind-2, the second indicator of the first RHK, hence the indexes 0 and 1.
  EXPECT_EQ(plans["rencana_aksi"][0]["indikators"][1]["rencana_aksi"][0]["id"], id);
  EXPECT_EQ(plans["info"]["infoPeriode"]["periode"], "2026-2");
  // A second endpoint shows the same id, which proves that both read one store and do not keep
  // copies.
  auto detail = data("GET", base + "/eviden?master=1");
  EXPECT_EQ(detail["kinerja"][0]["indikators"][1]["rencana_aksi"][0]["id"], id);

  EXPECT_EQ(call("DELETE", base + "/rencana_aksi/" + id).status, 200);
  auto again = call("DELETE", base + "/rencana_aksi/" + id);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(body_json(again)["message"], "Not Found");
  EXPECT_EQ(call("PUT", base + "/rencana_aksi/" + id, R"({"deskripsi":"x"})").status, 404);
  EXPECT_TRUE(
      data("GET", base + "/rencana_aksi")["rencana_aksi"][0]["indikators"][1]["rencana_aksi"]
          .empty());

  // Evidence at both levels, realisation and daily activities likewise.
  auto ev =
      data("POST", base + "/eviden",
           R"({"mode":"add","skp_indikator_id":"ind-3","eviden":"E","bukti_eviden":"https://e",
                     "bagian":"atasan","skp_id":"skp-2026","skp_eviden_id":null})");
  std::string ev_id = ev["id"];
  // Naming the wrong part must delete nothing; the next line succeeds only because the record is
  // still there.
  EXPECT_EQ(call("DELETE", base + "/eviden/" + ev_id + "/individu").status, 404);  // other part
  EXPECT_EQ(call("DELETE", base + "/eviden/" + ev_id + "/atasan").status, 200);
  EXPECT_EQ(call("DELETE", base + "/eviden/" + ev_id + "/atasan").status, 404);
  // An indicator the period does not have is refused instead of being created by the write.
  EXPECT_EQ(call("PUT", base + "/realisasi/ind-9", R"({"realisasi":"1"})").status, 404);
  EXPECT_EQ(call("DELETE", "/api/daily_activity/da-1", "{}").status, 200);
  EXPECT_EQ(call("DELETE", "/api/daily_activity/da-1", "{}").status, 404);
  auto daily = data("GET", "/api/daily_activity?periode_id=3-h&skp_id=skp-2026");
  // Two activities remain for this period once da-1 is gone.
  EXPECT_EQ(daily["activities"].size(), 2u);
}

// Period 2026-4 exists and answers 200, so the 404 for 2026-9 comes from the period and not from
// the path.
TEST_F(Model, UnknownSkpsAndPeriodsAreNotFoundAndTheTokenIsChecked) {
  EXPECT_EQ(call("GET", "/api/skp/none/navigasi_periode").status, 404);
  EXPECT_EQ(call("GET", "/api/skp/skp-2026/penilaian/2026-9/rencana_aksi").status, 404);
  EXPECT_EQ(call("GET", "/api/skp/skp-2026/penilaian/2026-4/rencana_aksi").status, 200);
  // Goes around call() on purpose, as that would add the token.
  EXPECT_EQ(http("GET", fake.origin() + "/api/skp_awal").status, 401);
}

TEST_F(Model, TheFaultQueueAnswersFirstOnePerRequestThenTheModel) {
  // Two queued answers serve exactly two requests; the third reaches the model and gets the real
  // data. The path is given with a leading slash here and without one further down, and both forms
  // match.
  model.fault("GET", "/api/skp_awal",
              {Answer::text(503, "<html>down</html>", "text/html"),
               Answer::json(429, {{"message", "busy"}})});
  auto first = call("GET", "/api/skp_awal");
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.body, "<html>down</html>");
  EXPECT_EQ(call("GET", "/api/skp_awal").status, 429);
  auto third = call("GET", "/api/skp_awal");
  EXPECT_EQ(third.status, 200);
  EXPECT_EQ(body_json(third)["data"]["profil"]["nip"], "199001012020121001");
  // A fault of one path leaves the others alone.
  model.fault("GET", "api/skp/skp-2026/navigasi_periode", {Answer::json(500, nullptr)});
  // Asked first, to show that a request for another SKP does not use up the queued fault. The id
  // contains an encoded slash, space, question mark and ampersand, so this also checks that the
  // path is split before it is decoded.
  EXPECT_EQ(call("GET", "/api/skp/SKP%2F%C3%A9%20%3F%26/navigasi_periode").status, 200);
  EXPECT_EQ(call("GET", "/api/skp/skp-2026/navigasi_periode").status, 500);
}

// With a count of 1 the first request passes, the second is held and the third passes again. The
// number of daily records goes from before to before + 1, stays there during the held request, and
// ends at before + 2.
TEST_F(Model, AHeldRequestComesAfterTheGivenNumberAndChangesNothing) {
  model.hold_after("POST", "/api/daily_activity", 1, Answer::json(503, {{"message", "held"}}));
  const std::string body = R"({"skp_id":"skp-2026","kegiatan":"x"})";
  std::size_t before = model.store()["daily"].size();
  EXPECT_EQ(call("POST", "/api/daily_activity", body).status, 200);
  // Still zero after the first request: the one let through does not count as held.
  EXPECT_EQ(model.held(), 0u);
  auto held = call("POST", "/api/daily_activity", body);
  EXPECT_EQ(held.status, 503);
  EXPECT_EQ(model.held(), 1u);
  // The held request carried the same body as the first, so an unchanged count shows that it never
  // reached the store.
  EXPECT_EQ(model.store()["daily"].size(), before + 1);
  // Once only: the model answers again.
  EXPECT_EQ(call("POST", "/api/daily_activity", body).status, 200);
  EXPECT_EQ(model.store()["daily"].size(), before + 2);
}

// Runs the real program as a child process and speaks to it over the port it reports, which covers
// the command line and the loading of the store file that the fixture tests bypass.
TEST(ModelProgram, FakeEkinerjaServesAModelFromAStoreFile) {
  testing::ChildProcess p({std::string(SEMBRANI_TEST_BIN_DIR) + "/fake_ekinerja", "--accept-token",
                           "T", "--model", EkinerjaModel::fixture_path("pegawai.json")});
  std::string origin = "http://127.0.0.1:" + std::to_string(p.wait_for_port());
  auto list = http("GET", origin + "/api/skp_awal", kAuth);
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(body_json(list)["data"]["skp"].size(), 2u);
  // Asked to stop, the program must end with exit code 0.
  EXPECT_EQ(p.stop(), 0);

  // A store file that cannot be opened must make the program exit with code 2 instead of serving
  // an empty model. The time limit keeps a program that starts anyway from hanging the test.
  testing::ChildProcess bad(
      {std::string(SEMBRANI_TEST_BIN_DIR) + "/fake_ekinerja", "--model", "/nonexistent.json"});
  EXPECT_EQ(bad.wait(std::chrono::seconds(20)), 2);
}

}  // namespace
}  // namespace sembrani::fakes
