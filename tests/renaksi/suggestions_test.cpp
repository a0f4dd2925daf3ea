// Evidence suggestions for a period and the pull of chosen ones into it, over the model.
#include <gtest/gtest.h>

#include "renaksi/suggestions.h"
#include "support/ekinerja_app.h"
#include "support/virtual_time.h"

namespace sembrani {
namespace {

using fakes::Answer;
using testing::EkinerjaApp;
using testing::VirtualTime;

// Checks how evidence suggestions are gathered from several reads, and how chosen ones are then
// written into a period. The suggestion tests work at two levels: through the local route, where
// the fake's request log shows which reads were made, and on the builder itself with callables
// that fail on demand. The pull tests share a fixture whose clock and sleeper are virtual, so
// pauses are counted without waiting. They compare the answer's tallies with the requests sent,
// the model's contents and the send history.
json suggestion(const char* name, const char* link, const char* source, json indikator,
                bool exists) {
  return {{"eviden", name},          {"bukti_eviden", link},
          {"sourcePeriode", source}, {"indikator_id", indikator},
          {"bagian", "individu"},    {"exists", exists}};
}

TEST(EvidenSaran, SuggestionsTargetsAndTheReadsMade) {
  EkinerjaApp e;
  auto res = e.call("GET", "/api/eviden/saran?skpId=skp-2026&periode=2026-3-h");
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["isModeHarian"], true);
  // Compares the array whole, so order counts as well: the service's own list comes first, then
  // the other periods. A repeat is judged by name and link together, which is why "Modul" stays
  // beside "Modul ajar" on one link.
  EXPECT_EQ(
      res.body["suggestions"],
      json::array({
          // e-Kinerja's own first: trimmed; the capital scheme and ftp are left out.
          suggestion("Modul ajar", "https://drive.example/modul", "Triwulan I", "ind-1", false),
          // A link the period holds in other letter case: exists; no name: "Bukti dukung".
          suggestion("Bukti dukung", "https://Drive.example/TW3", "Saran BKN", "ind-1", true),
          // The first quarter: "Modul ajar" with the same link came already; the same link
          // under another name is a suggestion of its own; the part is the work result's.
          suggestion("Modul", "https://drive.example/modul", "Triwulan I", "ind-1", false),
          suggestion("Rekap nilai", "https://drive.example/rekap", "Triwulan I", "ind-3", false),
      }));
  // Targets come from the chosen period alone: the indicators evidence can be attached to, with
  // the plans under them. An indicator without plans still gets an entry, with an empty list.
  ASSERT_EQ(res.body["targets"].size(), 3u);
  EXPECT_EQ(
      res.body["targets"][0],
      (json{
          {"indikator_id", "ind-1"},
          {"rhk_id", nullptr},
          {"bagian", "individu"},
          {"indikator", "Jumlah modul ajar"},
          {"rhk", "Terlaksananya pembelajaran yang berpusat pada murid"},
          {"renaksi",
           {{{"id", "ra-31"}, {"deskripsi", "Membuat modul ajar IPA"}, {"bagian", "individu"}}}}}));
  EXPECT_EQ(res.body["targets"][2]["renaksi"], json::array());
  // The chosen period is read once, second in the sequence, and is passed over when the other
  // periods are read in list order.
  EXPECT_EQ(e.sent(),
            (std::vector<std::string>{"GET /api/skp/skp-2026/navigasi_periode",
                                      "GET /api/skp/skp-2026/penilaian/2026-3-h/eviden?master=1",
                                      "GET /api/skp/skp-2026/saran_periode_lain/2026-3-h/eviden",
                                      "GET /api/skp/skp-2026/penilaian/2026-1/eviden?master=1",
                                      "GET /api/skp/skp-2026/penilaian/2026-2/eviden?master=1",
                                      "GET /api/skp/skp-2026/penilaian/2026-4/eviden?master=1"}));
}

TEST(EvidenSaran, AtMostFourOtherPeriodsPassingOverTheChosenAndTheFinal) {
  EkinerjaApp e;
  json periods = json::array();
  // Seven periods: P0 is final and C is the chosen one, so neither is read as another period. Of
  // the remaining five, P1, P3, P4 and P5 fill the limit of four and P6 is left unread.
  for (const char* key : {"P0", "P1", "C", "P3", "P4", "P5", "P6"})
    periods.push_back(
        {{"periode", key}, {"jenis_periode", std::string(key) == "P0" ? "final" : "bulanan"}});
  e.model.fault("GET", "api/skp/skp-2026/navigasi_periode", {Answer::envelope(periods)});
  auto res = e.call("GET", "/api/eviden/saran?skpId=skp-2026&periode=C");
  ASSERT_EQ(res.status, 200) << res.text;
  // The chosen period cannot be read (the model has no "C"): no targets, no daily mode.
  EXPECT_EQ(res.body["targets"], json::array());
  EXPECT_EQ(res.body["isModeHarian"], false);
  auto sent = e.sent();
  // The first three requests are the period list, the chosen period and the service's own list;
  // what follows is the reads of other periods.
  std::vector<std::string> others(sent.begin() + 3, sent.end());
  EXPECT_EQ(others,
            (std::vector<std::string>{"GET /api/skp/skp-2026/penilaian/P1/eviden?master=1",
                                      "GET /api/skp/skp-2026/penilaian/P3/eviden?master=1",
                                      "GET /api/skp/skp-2026/penilaian/P4/eviden?master=1",
                                      "GET /api/skp/skp-2026/penilaian/P5/eviden?master=1"}));
}

TEST(EvidenSaran, TheShapesOfEKinerjasOwnList) {
  // A complete entry with an http link, so a count of 0 can come from the wrapping shape only, not
  // from a rejected item.
  const json one = {{"eviden", "Satu"}, {"bukti_eviden", "http://satu.example"}};
  struct Case {
    const char* what;
    json data;
    std::size_t count;
  };
  // The list may be bare or sit under "data" or "eviden". In the third case "data" holds a text
  // rather than a list, and the builder moves on to "eviden". Under another name, such as "items",
  // the entries are ignored and the call still answers 200.
  const std::vector<Case> cases = {
      {"a plain list", json::array({one}), 1},
      {"an object with data", {{"data", {one}}}, 1},
      {"an object with eviden", {{"data", "x"}, {"eviden", {one}}}, 1},
      {"an object with neither", {{"items", {one}}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EkinerjaApp e;
    // With no periods listed, no other period can add suggestions, so the count reflects the
    // service's own list.
    e.model.fault("GET", "api/skp/skp-2026/navigasi_periode", {Answer::envelope(json::array())});
    e.model.fault("GET", "api/skp/skp-2026/saran_periode_lain/2026-2/eviden",
                  {Answer::envelope(c.data)});
    auto res = e.call("GET", "/api/eviden/saran?skpId=skp-2026&periode=2026-2");
    ASSERT_EQ(res.status, 200) << res.text;
    EXPECT_EQ(res.body["suggestions"].size(), c.count);
  }
  // A fresh app for a request without periode; the one message covers both missing choices.
  EkinerjaApp e;
  auto res = e.call("GET", "/api/eviden/saran?skpId=skp-2026");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.body["error"], "SKP dan periode wajib dipilih.");
}

// The builder over reads the test writes, no service behind them: a read that fails leaves out
// its own part and nothing else, and a failed read of another period still counts among four.
TEST(EvidenSuggestions, AFailedReadLeavesOnlyItsOwnPartOut) {
  // The smallest period detail that yields one target and one evidence link: one work result, one
  // indicator, one evidence record without a name.
  auto detail_with = [](const std::string& link) {
    return json{{"kinerja",
                 {{{"bagian", "individu"},
                   {"indikators", {{{"id", "ind-1"}, {"eviden", {{{"bukti_eviden", link}}}}}}}}}}};
  };
  json periods = json::array();
  // These entries carry no jenis_periode, so none is passed over as final, and P5 is there to show
  // the limit of four.
  for (const char* key : {"C", "P1", "P2", "P3", "P4", "P5"}) periods.push_back({{"periode", key}});
  const cdp::KinerjaFailure down{cdp::FailureKind::ServiceDown, 503, "sibuk"};

  struct Case {
    const char* what;
    bool periods, chosen, bkn;  // which of these reads answer
    std::vector<std::string> links;
    std::vector<bool> exists;
    std::size_t targets;
    std::vector<std::string> detail_reads;
  };
  const std::vector<Case> cases = {
      {"every read answers",
       true,
       true,
       true,
       {"https://A.example", "https://p2.example", "https://p3.example", "https://p4.example"},
       {true, false, false, false},
       1,
       {"C", "P1", "P2", "P3", "P4"}},
      {"the periods fail: no other period is read",
       false,
       true,
       true,
       {"https://A.example"},
       {true},
       1,
       {"C"}},
      {"e-Kinerja's own list fails",
       true,
       true,
       false,
       {"https://p2.example", "https://p3.example", "https://p4.example"},
       {false, false, false},
       1,
       {"C", "P1", "P2", "P3", "P4"}},
      {"the chosen period fails: no targets, nothing exists",
       true,
       false,
       true,
       {"https://A.example", "https://p2.example", "https://p3.example", "https://p4.example"},
       {false, false, false, false},
       0,
       {"C", "P1", "P2", "P3", "P4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Records the order of the detail reads, failed ones included, because the key is pushed
    // before the outcome is chosen.
    std::vector<std::string> detail_reads;
    // The first and third callables share a signature, so only their position tells the period
    // list from the service's own list. They capture by reference and are used within the same
    // loop pass.
    renaksi::SuggestionReads reads{
        [&]() -> cdp::KinerjaResult<json> {
          if (!c.periods) return std::unexpected(down);
          return periods;
        },
        [&](const std::string& key) -> cdp::KinerjaResult<json> {
          detail_reads.push_back(key);
          if (key == "C") {
            if (!c.chosen) return std::unexpected(down);
            return detail_with("https://a.example");
          }
          if (key == "P1") return std::unexpected(down);
          return detail_with("https://p" + key.substr(1) + ".example");
        },
        [&]() -> cdp::KinerjaResult<json> {
          if (!c.bkn) return std::unexpected(down);
          return json::array({{{"eviden", "Saran"}, {"bukti_eviden", "https://A.example"}}});
        },
    };
    json answer = renaksi::build_eviden_suggestions(reads, "C");
    std::vector<std::string> links;
    std::vector<bool> exists;
    for (const json& s : answer["suggestions"]) {
      links.push_back(s["bukti_eviden"]);
      exists.push_back(s["exists"]);
    }
    EXPECT_EQ(links, c.links);
    EXPECT_EQ(exists, c.exists);
    EXPECT_EQ(answer["targets"].size(), c.targets);
    EXPECT_EQ(detail_reads, c.detail_reads);
  }
}

// Pulls into period 2026-2, which starts without evidence, so what the tests find there afterwards
// came from the pull.
class EvidenPull : public ::testing::Test {
 protected:
  testing::ApiAnswer pull(json items) {
    return e.call("POST", "/api/eviden/pull",
                  json{{"skpId", "skp-2026"}, {"periode", "2026-2"}, {"items", std::move(items)}});
  }
  json summary_stats() {
    auto res = e.call("GET", "/api/summary?skpId=skp-2026");
    EXPECT_EQ(res.status, 200) << res.text;
    // Position 1 is 2026-2 in the fixture's period list, the period that pull writes to.
    return res.body["periods"][1]["stats"];
  }

  // Must stay declared before e, which is built from this object's clock and sleeper.
  VirtualTime time;
  EkinerjaApp e{fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), time.sleeper()};
};

TEST_F(EvidenPull, WritesTheChosenLinksIntoThePeriod) {
  ASSERT_EQ(summary_stats()["evidenCount"], 0);
  // Drops the summary's own reads from the log, so that the list compared below holds the pull's
  // requests alone.
  e.fake.clear_requests();
  // The six items in turn: two are written, the second falling back to its indicator because
  // renaksiId is empty. A link without a scheme, a text in place of an object and an item without
  // a destination are skipped with no request. The last names both a plan and an indicator; the
  // plan wins, it isn't in the period, and the service answers Not Found. That gives 2 ok, 3
  // skipped and 1 failed, over three requests.
  auto res = pull(json::parse(R"([
    {"eviden": "Modul", "bukti_eviden": " https://drive.example/modul ", "bagian": "individu",
     "indikatorId": "ind-1"},
    {"eviden": "Rekap", "bukti_eviden": "https://drive.example/rekap", "bagian": "individu",
     "renaksiId": "", "indikatorId": "ind-3"},
    {"eviden": "Tanpa skema", "bukti_eviden": "drive.example/tanpa-skema", "indikatorId": "ind-1"},
    "bukan objek",
    {"eviden": "Tanpa tujuan", "bukti_eviden": "https://drive.example/x"},
    {"eviden": "Ke rencana", "bukti_eviden": "https://drive.example/y", "renaksiId": "ra-x",
     "indikatorId": "ind-1"}])"));
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body,
            (json{{"ok", true},
                  {"results", {{"ok", 2}, {"skip", 3}, {"fail", 1}, {"errors", {"Not Found"}}}}}));
  EXPECT_EQ(e.sent(), (std::vector<std::string>{
                          "POST /api/skp/skp-2026/penilaian/2026-2/eviden",
                          "POST /api/skp/skp-2026/penilaian/2026-2/eviden",
                          "POST /api/skp/skp-2026/penilaian/2026-2/rencana_aksi/ra-x/eviden"}));
  // A pause follows each success only.
  EXPECT_EQ(time.sleeps().size(), 2u);

  EXPECT_EQ(summary_stats()["evidenCount"], 2);
  // The reference below points into this named copy, which has to outlive it.
  const json store = e.model.store();
  const json& written = store["skp"][0]["periodData"]["2026-2"]["eviden"];
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["skp_indikator_id"], "ind-1");
  EXPECT_EQ(written[0]["bukti_eviden"], "https://drive.example/modul");
  EXPECT_EQ(written[1]["skp_indikator_id"], "ind-3");

  // The two evidence records it created are one batch of the send history.
  auto listed = e.call("GET", "/api/batches").body["batches"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["type"], "eviden_pull");
  // The label counts the records written, 2, not the six items asked for.
  EXPECT_EQ(listed[0]["label"], "Tarik Bukti Dukung (2 data)");
  EXPECT_EQ(listed[0]["recordCount"], 2);
}

TEST_F(EvidenPull, SixtyItemsCountFifty) {
  // Items are numbered from 0, so a limit of 50 takes "Bukti 0" to "Bukti 49" and the last ten
  // cause no request.
  json items = json::array();
  for (int i = 0; i < 60; ++i)
    items.push_back({{"eviden", "Bukti " + std::to_string(i)},
                     {"bukti_eviden", "https://drive.example/" + std::to_string(i)},
                     {"indikatorId", "ind-2"}});
  auto res = pull(items);
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["results"]["ok"], 50);
  EXPECT_EQ(e.sent().size(), 50u);
  EXPECT_EQ(e.model.store()["skp"][0]["periodData"]["2026-2"]["eviden"].back()["eviden"],
            "Bukti 49");
}

TEST_F(EvidenPull, SixFailuresAnswerTheFirstFiveMessagesWithoutPauses) {
  json items = json::array();
  // These plan ids aren't in the model, so each item is sent and fails. The fail tally counts all
  // six, while the message list stops at five and keeps equal texts apart.
  for (int i = 0; i < 6; ++i)
    items.push_back({{"bukti_eviden", "https://drive.example/" + std::to_string(i)},
                     {"renaksiId", "ra-tidak-ada-" + std::to_string(i)}});
  auto res = pull(items);
  EXPECT_EQ(res.body["results"]["fail"], 6);
  EXPECT_EQ(res.body["results"]["errors"], json(std::vector<std::string>(5, "Not Found")));
  EXPECT_TRUE(time.sleeps().empty());
}

TEST_F(EvidenPull, IncompleteBodiesAreRefused) {
  const json item = {{"bukti_eviden", "https://x.example"}, {"indikatorId", "ind-1"}};
  // In order: an empty list, a lone object where a list is expected, a missing period, and a
  // number as skpId. Each gets the same message, and the check after the loop shows that none led
  // to a request.
  for (const json& body :
       {json{{"skpId", "skp-2026"}, {"periode", "2026-2"}, {"items", json::array()}},
        json{{"skpId", "skp-2026"}, {"periode", "2026-2"}, {"items", item}},
        json{{"skpId", "skp-2026"}, {"items", {item}}},
        json{{"skpId", 5}, {"periode", "2026-2"}, {"items", {item}}}}) {
    auto res = e.call("POST", "/api/eviden/pull", body);
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_EQ(res.body["error"], "Data penarikan bukti belum lengkap.");
  }
  EXPECT_TRUE(e.sent().empty());
}

}  // namespace
}  // namespace sembrani
