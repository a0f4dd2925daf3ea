// Bulk apply over the model's first quarter: the tally and what the service holds afterwards, in
// each mode, with a refused link, and when the work budget runs out.
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "jobs/history.h"
#include "renaksi/calls.h"
#include "renaksi/paced_writes.h"
#include "support/ekinerja_app.h"
#include "support/helpers.h"
#include "support/virtual_time.h"

namespace sembrani {
namespace {

using fakes::Answer;
using testing::EkinerjaApp;
using testing::VirtualTime;

const char* kSkp = "skp-2026";
const char* kLinkMessage = "Link bukti dukung wajib diawali https:// atau http://";

json results(int ok, int skip, int fail, json errors = json::array()) {
  return {{"ok", true},
          {"results", {{"ok", ok}, {"skip", skip}, {"fail", fail}, {"errors", std::move(errors)}}}};
}

struct BulkRun {
  testing::ApiAnswer answer;
  std::vector<std::string> writes;  // "METHOD target" of every request but the two reads
  json store;
  std::size_t pauses = 0;
};

BulkRun bulk(json body, const std::function<void(EkinerjaApp&, VirtualTime&)>& setup = {}) {
  VirtualTime time;
  EkinerjaApp e(fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), time.sleeper());
  if (setup) setup(e, time);
  body["skpId"] = kSkp;
  if (!body.contains("periode")) body["periode"] = "2026-1";
  BulkRun run;
  run.answer = e.call("POST", "/api/eviden/bulk-apply", body);
  auto sent = e.sent();
  run.writes.assign(sent.begin() + std::min<std::size_t>(2, sent.size()), sent.end());
  run.store = e.model.store();
  for (auto pause : time.sleeps()) {
    EXPECT_GE(pause.count(), 220);
    EXPECT_LE(pause.count(), 480);
    ++run.pauses;
  }
  return run;
}

const json& period(const json& store, const char* key) {
  return store["skp"][0]["periodData"][key];
}

json plan_link(const json& store, const char* id) {
  for (const auto& p : period(store, "2026-1")["renaksi"])
    if (p["id"] == id) return {p["eviden"], p["bukti_eviden"]};
  return nullptr;
}

TEST(BulkApply, ActionPlansOnlyEachOnce) {
  BulkRun r = bulk(
      {{"mode", "renaksi"}, {"link", " https://drive.example/folder "}, {"realisasi", "Tercapai"}});
  EXPECT_EQ(r.answer.body, results(3, 0, 0)) << r.answer.text;
  EXPECT_EQ(r.writes, (std::vector<std::string>{
                          "POST /api/skp/skp-2026/penilaian/2026-1/rencana_aksi/ra-1/eviden",
                          "POST /api/skp/skp-2026/penilaian/2026-1/rencana_aksi/ra-2/eviden",
                          "POST /api/skp/skp-2026/penilaian/2026-1/rencana_aksi/ra-3/eviden"}));
  for (const char* id : {"ra-1", "ra-2", "ra-3"})
    EXPECT_EQ(plan_link(r.store, id), json::array({"bukti dukung", "https://drive.example/folder"}))
        << id;
  EXPECT_EQ(period(r.store, "2026-1")["realisasi"].size(), 2u);  // untouched
  EXPECT_EQ(r.pauses, 3u);
}

TEST(BulkApply, IndicatorsSkipAnExactLinkButStillGetTheRealisation) {
  BulkRun r = bulk({{"mode", "indikator"},
                    {"link", "https://drive.example/modul"},
                    {"evidenName", "Folder TW I"},
                    {"realisasi", " Sesuai target "},
                    {"sumberData", "LAPORAN"}});
  EXPECT_EQ(r.answer.body, results(5, 1, 0)) << r.answer.text;
  const json& data = period(r.store, "2026-1");
  ASSERT_EQ(data["eviden"].size(), 5u);
  EXPECT_EQ(data["eviden"][3]["skp_indikator_id"], "ind-2");
  EXPECT_EQ(data["eviden"][4]["skp_indikator_id"], "ind-3");
  EXPECT_EQ(data["eviden"][4]["eviden"], "Folder TW I");
  EXPECT_EQ(data["eviden"][4]["bagian"], "individu");
  for (const char* ind : {"ind-1", "ind-2", "ind-3"}) {
    EXPECT_EQ(data["realisasi"][ind], (json{{"realisasi", "Sesuai target"},
                                            {"sumber_data", "LAPORAN"},
                                            {"bagian", "individu"},
                                            {"skp_id", kSkp},
                                            {"skp_indikator_id", ind},
                                            {"skp_penilaian_id", "spn-1"}}))
        << ind;
  }
  EXPECT_EQ(r.pauses, 5u);
}

TEST(BulkApply, AutoModeWritesPlansThenIndicators) {
  BulkRun r = bulk({{"link", "https://drive.example/folder"}});
  EXPECT_EQ(r.answer.body, results(6, 0, 0)) << r.answer.text;
  ASSERT_EQ(r.writes.size(), 6u);
  EXPECT_TRUE(r.writes[2].ends_with("/rencana_aksi/ra-3/eviden"));
  EXPECT_EQ(r.writes[3], "POST /api/skp/skp-2026/penilaian/2026-1/eviden");
  EXPECT_EQ(period(r.store, "2026-1")["eviden"].size(), 6u);
}

TEST(BulkApply, ARefusedLinkWritesNoEvidenceButStillTheRealisations) {
  BulkRun r = bulk({{"link", "ftp://drive.example/folder"}, {"realisasi", "100%"}});
  EXPECT_EQ(r.answer.body, results(3, 0, 6, json(std::vector<std::string>(5, kLinkMessage))))
      << r.answer.text;
  EXPECT_EQ(r.writes,
            (std::vector<std::string>{"PUT /api/skp/skp-2026/penilaian/2026-1/realisasi/ind-1",
                                      "PUT /api/skp/skp-2026/penilaian/2026-1/realisasi/ind-2",
                                      "PUT /api/skp/skp-2026/penilaian/2026-1/realisasi/ind-3"}));
  const json& data = period(r.store, "2026-1");
  EXPECT_EQ(data["eviden"].size(), 3u);
  EXPECT_EQ(plan_link(r.store, "ra-2"), json::array({"", ""}));
  EXPECT_EQ(data["realisasi"]["ind-3"]["realisasi"], "100%");
  EXPECT_EQ(data["realisasi"]["ind-3"]["sumber_data"], "INTERNAL");
}

TEST(BulkApply, ModesThatWriteLittleOrNothing) {
  struct Case {
    const char* what;
    json body;
    json answer;
    std::size_t writes;
  };
  const std::vector<Case> cases = {
      {"another mode",
       {{"mode", "Auto"}, {"link", "https://x.example"}, {"realisasi", "1"}},
       results(0, 0, 0),
       0},
      {"plans without a link, even with a realisation",
       {{"mode", "renaksi"}, {"link", "  "}, {"realisasi", "1"}},
       results(0, 0, 0),
       0},
      {"auto without a link: the realisations only",
       {{"realisasi", "Selesai"}},
       results(3, 0, 0),
       3},
      {"a period without its assessment id gets no realisation",
       {{"periode", "2026-4"}, {"link", "https://x.example"}, {"realisasi", "1"}},
       results(3, 0, 0),
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BulkRun r = bulk(c.body);
    EXPECT_EQ(r.answer.body, c.answer) << r.answer.text;
    EXPECT_EQ(r.writes.size(), c.writes);
  }
}

TEST(BulkApply, NoWriteStartsOnceTheBudgetIsSpent) {
  // Each plan write takes 50 s of the service's time: after the third the budget is gone.
  BulkRun r = bulk({{"link", "https://drive.example/folder"}}, [](EkinerjaApp& e, VirtualTime& t) {
    e.fake.on("POST", "/api/skp/{}/penilaian/{}/rencana_aksi/{}/eviden",
              [t](const fakes::RecordedRequest&, const std::vector<std::string>&) {
                t.advance(std::chrono::seconds(50));
                return Answer::envelope({{"id", "evr"}});
              });
  });
  EXPECT_EQ(r.answer.body,
            results(3, 0, 3,
                    {"Batas waktu 120 detik tercapai: 3 penulisan belum dikerjakan. Jalankan "
                     "lagi untuk melanjutkan."}))
      << r.answer.text;
  EXPECT_EQ(r.writes.size(), 3u);
}

TEST(BulkApply, FailedReadsCountAsEmpty) {
  BulkRun r = bulk({{"link", "https://drive.example/folder"}, {"realisasi", "1"}},
                   [](EkinerjaApp& e, VirtualTime&) {
                     e.model.fault("GET", "api/skp/skp-2026/penilaian/2026-1/eviden",
                                   {Answer::json(500, {{"message", "x"}})});
                     e.model.fault("GET", "api/skp/skp-2026/penilaian/2026-1/rencana_aksi",
                                   {Answer::json(500, {{"message", "x"}})});
                   });
  EXPECT_EQ(r.answer.body, results(0, 0, 0)) << r.answer.text;
  EXPECT_TRUE(r.writes.empty());
}

// The evidence it creates on indicators is one batch of the send history, recorded as each is
// created, which an undo removes again; the links on the plans are fields and stay.
TEST(BulkApply, TheCreatedIndicatorEvidenceIsABatchTheHistoryUndoes) {
  VirtualTime time;
  // The records the history holds at each pause: a request cut short (the program killed or
  // quit) must leave every evidence it created undoable.
  std::vector<std::int64_t> stored_at_pause;
  const db::Storage* storage = nullptr;
  Sleeper sleeper = [&, pass = time.sleeper()](std::chrono::milliseconds d) {
    if (storage)
      stored_at_pause.push_back(storage
                                    ->with([](SQLite::Database& db) {
                                      return db
                                          .execAndGet(
                                              "SELECT COALESCE(SUM(count), 0) "
                                              "FROM batches")
                                          .getInt64();
                                    })
                                    .value_or(-1));
    pass(d);
  };
  EkinerjaApp e(fakes::EkinerjaModel::fixture("pegawai.json"), time.clock(), sleeper);
  storage = &e.app.state().storage;
  std::size_t before = period(e.model.store(), "2026-1")["eviden"].size();
  auto answer =
      e.call("POST", "/api/eviden/bulk-apply",
             json{{"skpId", kSkp}, {"periode", "2026-1"}, {"link", "https://drive.example/f"}});
  ASSERT_EQ(answer.body, results(6, 0, 0)) << answer.text;
  // Three links on plans (fields, no records), then one record per indicator evidence.
  EXPECT_EQ(stored_at_pause, (std::vector<std::int64_t>{0, 0, 0, 1, 2, 3}));
  storage = nullptr;
  json store = e.model.store();
  const json& evidence = period(store, "2026-1")["eviden"];
  ASSERT_EQ(evidence.size(), before + 3);

  auto listed = e.call("GET", "/api/batches");
  ASSERT_EQ(listed.body["batches"].size(), 1u) << listed.text;
  const json& row = listed.body["batches"][0];
  EXPECT_EQ(row["type"], "eviden_bulk_apply");
  EXPECT_EQ(row["label"], "Isi Massal Bukti Dukung (3 data)");
  EXPECT_EQ(row["recordCount"], 3);
  auto batch = testing::stored_batch(e.app.state().storage, row["id"]).value();
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(batch["records"][i], (json{{"kind", "eviden"},
                                         {"id", evidence[before + i]["id"]},
                                         {"skpId", kSkp},
                                         {"periode", "2026-1"},
                                         {"bagian", "individu"}}))
        << i;

  auto undo = e.call("POST", "/api/batches/undo", json{{"id", row["id"]}});
  ASSERT_EQ(undo.status, 200) << undo.text;
  testing::wait_for_job_threads();
  store = e.model.store();
  EXPECT_EQ(period(store, "2026-1")["eviden"].size(), before);
  EXPECT_EQ(plan_link(store, "ra-1"), json::array({"bukti dukung", "https://drive.example/f"}));
  EXPECT_EQ(e.call("GET", "/api/batches").body["batches"][0]["undone"], true);
}

// An evidence the service took without naming its id may exist outside the batch, where no undo
// reaches it: the answer says so instead of counting it in silence.
TEST(BulkApply, AnEvidenceAnsweredWithoutAnIdIsSaid) {
  BulkRun r = bulk({{"mode", "indikator"}, {"link", "https://drive.example/baru"}},
                   [](EkinerjaApp& e, VirtualTime&) {
                     e.model.fault("POST", "api/skp/skp-2026/penilaian/2026-1/eviden",
                                   {Answer::envelope(nullptr)});
                   });
  EXPECT_EQ(r.answer.body,
            results(3, 0, 0, {fmt::format(renaksi::kEvidenCreatedWithoutId, "bukti dukung")}))
      << r.answer.text;
  EXPECT_EQ(r.writes.size(), 3u);
}

}  // namespace
}  // namespace sembrani
