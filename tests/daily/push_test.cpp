// The push job's parts without a network: the body of one creation, the created id, the rows and
// pause a request asks for, and the job body with its e-Kinerja calls scripted in the test (the
// counters, log, pauses, early stop, recalculation and batch it leaves).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "daily/calls.h"
#include "daily/push.h"
#include "db/accounts.h"
#include "jobs/history.h"
#include "jobs/jobs.h"
#include "jobs/reporter.h"
#include "support/handler_kit.h"

namespace sembrani::daily {
namespace {

using testing::TestState;

json with(json base, const json& patch) {
  for (auto& [k, v] : patch.items()) base[k] = v;
  return base;
}

const json kRow = {{"skp_id", "skp-2026"},
                   {"periode_id", "3-h"},
                   {"renaksi_id", "ra-31"},
                   {"renaksi_organisasi_id", nullptr},
                   {"bagian", "individu"},
                   {"date", "2026-07-08"},
                   {"date_formatted", "2026-07-08"},
                   {"start", "07:30"},
                   {"end", "09:00"},
                   {"kegiatan", "Menyusun modul ajar"},
                   {"realisasi_activity", "2"},
                   {"satuan_activity", "Dokumen"},
                   {"is_trajectory", "0"},
                   {"is_selesai", "1"},
                   {"is_cuti", "0"},
                   {"selected", true}};

TEST(PushActivityBody, MembersAsTheServiceTakesThem) {
  const std::string long_text = "  " + std::string(300, 'a') + "  ";
  struct Case {
    const char* name;
    json row;
    json expected;  // members of the body
  };
  const Case cases[] = {
      {"a plan row",
       kRow,
       {{"skp_id", "skp-2026"},
        {"periode_id", "3-h"},
        {"renaksi_id", "ra-31"},
        {"renaksi_organisasi_id", nullptr},
        {"kegiatan", "Menyusun modul ajar"},
        {"ref_kegiatan_id", nullptr},
        {"bukti_eviden", nullptr},
        {"realisasi", nullptr},
        {"date", "2026-07-08"},
        {"date_formatted", "2026-07-08"},
        {"start", "07:30"},
        {"end", "09:00"},
        {"realisasi_activity", "2"},
        {"satuan_activity", "Dokumen"},
        {"is_selesai", "1"},
        {"is_cuti", "0"},
        {"sumber", "ekinerja"},
        {"timezone", "Asia/Jakarta"}}},
      // The planner cut the id from the key once; cutting "3-h" again would send "h".
      {"the period id as the row carries it",
       with(kRow, {{"periode_id", "2026-3-h"}}),
       {{"periode_id", "2026-3-h"}}},
      {"a period id that is no text", with(kRow, {{"periode_id", 5}}), {{"periode_id", ""}}},
      {"a trajectory row sends no unit",
       with(kRow, {{"is_trajectory", "1"}}),
       {{"satuan_activity", nullptr}, {"is_selesai", "0"}}},
      {"the integer 1 is a trajectory row too",
       with(kRow, {{"is_trajectory", 1}}),
       {{"satuan_activity", nullptr}, {"is_selesai", "0"}}},
      {"a forced unit on a trajectory row",
       with(kRow, {{"is_trajectory", "1"}, {"force_satuan", true}}),
       {{"satuan_activity", "Dokumen"}, {"is_selesai", "1"}}},
      {"force_satuan must be the boolean",
       with(kRow, {{"is_trajectory", "1"}, {"force_satuan", "true"}}),
       {{"satuan_activity", nullptr}}},
      {"no is_trajectory counts as trajectory",
       json{{"satuan_activity", "Dokumen"}, {"is_selesai", "1"}},
       {{"satuan_activity", nullptr},
        {"is_selesai", "0"},
        {"skp_id", nullptr},
        {"start", nullptr}}},
      {"a blank unit", with(kRow, {{"satuan_activity", "   "}}), {{"satuan_activity", nullptr}}},
      {"a long unit is cut before trimming",
       with(kRow, {{"satuan_activity", " " + std::string(30, 'u')}}),
       {{"satuan_activity", " " + std::string(24, 'u')}}},
      {"no realisation is 1",
       with(kRow, {{"realisasi_activity", nullptr}}),
       {{"realisasi_activity", "1"}}},
      {"a number as its JSON text",
       with(kRow, {{"realisasi_activity", 3}}),
       {{"realisasi_activity", "3"}}},
      {"the sentence trimmed and cut",
       with(kRow, {{"kegiatan", long_text}}),
       {{"kegiatan", std::string(255, 'a')}}},
      {"a present date_formatted decides",
       with(kRow, {{"date_formatted", 7}}),
       {{"date", ""}, {"date_formatted", ""}}},
      {"start and end as they are",
       with(kRow, {{"start", 730}, {"end", "09:00:00"}}),
       {{"start", 730}, {"end", "09:00:00"}}},
      {"leave and time zone",
       with(kRow, {{"is_cuti", " TRUE "}, {"timezone", "Asia/Makassar"}}),
       {{"is_cuti", "1"}, {"timezone", "Asia/Makassar"}}},
      {"the link trimmed",
       with(kRow, {{"bukti_eviden", "  https://drive.example/a  "}}),
       {{"bukti_eviden", "https://drive.example/a"}}},
      {"a blank link is none", with(kRow, {{"bukti_eviden", "   "}}), {{"bukti_eviden", nullptr}}},
  };
  for (const auto& c : cases) {
    auto body = push_activity_body(c.row);
    ASSERT_TRUE(body) << c.name << ": " << body.error();
    EXPECT_FALSE(body->contains("id")) << c.name;
    EXPECT_FALSE(body->contains("selected")) << c.name;
    for (auto& [k, v] : c.expected.items()) EXPECT_EQ((*body)[k], v) << c.name << ": " << k;
  }
  EXPECT_EQ(push_activity_body(kRow)->size(), 18u);
}

TEST(PushActivityBody, LinksThatFailTheRow) {
  struct Case {
    json link;
    const char* message;
  };
  const Case cases[] = {
      {"ftp://drive.example/a", "Link bukti dukung wajib diawali https:// atau http://"},
      {"HTTPS://drive.example/a", "Link bukti dukung wajib diawali https:// atau http://"},
      {"https://x.example/" + std::string(240, 'p'),
       "Link bukti dukung terlalu panjang (258 karakter); paling banyak 255 karakter."},
  };
  for (const auto& c : cases) {
    auto body = push_activity_body(with(kRow, {{"bukti_eviden", c.link}}));
    ASSERT_FALSE(body) << c.link;
    EXPECT_EQ(body.error(), c.message);
  }
}

TEST(CreatedActivityId, WhereTheAnswerNamesIt) {
  struct Case {
    json answer;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {{{"id", "da-9"}}, "da-9"},
      {{{"id", 42}}, "42"},
      {{{"id", -3}}, "-3"},
      {{{"id", 18446744073709551615ull}}, "18446744073709551615"},
      {{{"activity", {{"id", "a-1"}}}, {"data", {{"id", "d-1"}}}}, "a-1"},
      {{{"data", {{"id", 7}}}}, "7"},
      {{{"id", nullptr}, {"data", {{"id", "d-1"}}}}, std::nullopt},  // present: not looked past
      {{{"id", 1.5}}, std::nullopt},
      {{{"id", ""}}, std::nullopt},
      {{{"id", {{"x", 1}}}}, std::nullopt},
      {json::object(), std::nullopt},
      {json("da-9"), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(created_activity_id(c.answer), c.id) << c.answer;
}

TEST(PushRequest, KeptRowsAndBasePause) {
  json body = {{"rows",
                {with(kRow, {{"selected", false}}), with(kRow, {{"selected", "false"}}), kRow, 5,
                 with(kRow, {{"selected", nullptr}})}}};
  auto rows = kept_push_rows(body);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["selected"], "false");
  EXPECT_EQ(rows[2], 5);
  EXPECT_TRUE(kept_push_rows(json::object()).empty());
  EXPECT_TRUE(kept_push_rows({{"rows", "x"}}).empty());

  struct Case {
    json delay;
    std::uint64_t ms;
  };
  for (auto [delay, ms] : {Case{100, 220}, Case{220, 220}, Case{300, 300}, Case{5000, 2000},
                           Case{-5, 260}, Case{300.5, 260}, Case{"300", 260}, Case{nullptr, 260}})
    EXPECT_EQ(push_base_pause_ms({{"delayMs", delay}}), ms) << delay;
  EXPECT_EQ(push_base_pause_ms(json::object()), 260u);
}

// A job body run on the test's thread, its calls answered from scripts.
class PushJobTest : public ::testing::Test {
 protected:
  explicit PushJobTest(std::uint64_t word = 1)
      : t_(
            testing::test_settings(), Clock{},
            [this](std::chrono::milliseconds d) {
              std::lock_guard lock(mu_);
              pauses_.push_back(d.count());
            },
            [word] { return word; }) {}

  // Each creation takes the next answer; a plain text is a created id, null an answer without
  // one, a failure the runner's message.
  void answer_with(std::vector<cdp::KinerjaResult<json>> answers) {
    answers_.assign(answers.begin(), answers.end());
  }
  static cdp::KinerjaResult<json> created(json id) { return json{{"id", std::move(id)}}; }
  static cdp::KinerjaResult<json> refused(std::string message) {
    return cdp::kinerja_fail(cdp::FailureKind::Refused, std::move(message), 422);
  }

  jobs::Job run(std::vector<json> rows, std::uint64_t base = 220, bool recalc = false,
                std::string periode = "2026-3-h", bool cancel_first = false) {
    auto& app = t_.state();
    PushJob job;
    job.account_id = db::resolve_active_account(app.storage).value().id;
    job.rows = std::move(rows);
    job.base_pause_ms = base;
    job.recalc = recalc;
    job.periode = std::move(periode);
    job.job_id = app.jobs.with([&](jobs::JobRegistry& r) {
      std::string id = jobs::create_job(r, kPushJobType, job.rows.size(), app.clock);
      r.jobs.at(id).cancel = cancel_first;
      return id;
    });
    PushCalls calls{
        [this, &app, id = job.job_id](const json& body) -> cdp::KinerjaResult<json> {
          auto stored = testing::stored_batch(app.storage, id);
          stored_before_.push_back(stored ? (*stored)["records"].size() : 0);
          sent_.push_back(body);
          if (answers_.empty()) return created("da-" + std::to_string(sent_.size()));
          auto a = std::move(answers_.front());
          answers_.pop_front();
          return a;
        },
        [this](std::string_view bagian, std::string_view id) -> cdp::KinerjaResult<json> {
          recalcs_.push_back(std::string(bagian) + ":" + std::string(id));
          return refused("diabaikan");
        },
    };
    run_daily_push_job(app.job_env(), app.storage, calls, job);
    batch_ = testing::stored_batch(app.storage, job.job_id);
    return app.jobs.with([&](jobs::JobRegistry& r) { return *jobs::find_job(r, job.job_id); });
  }

  static std::vector<std::string> lines(const jobs::Job& job) {
    std::vector<std::string> out;
    for (const auto& l : job.logs) out.push_back(l.level + " " + l.message);
    return out;
  }

  TestState t_;
  std::mutex mu_;
  std::vector<std::int64_t> pauses_;
  std::deque<cdp::KinerjaResult<json>> answers_;
  std::vector<json> sent_;
  std::vector<std::size_t> stored_before_;  // records in the batch when each creation was sent
  std::vector<std::string> recalcs_;
  std::optional<json> batch_;
};

std::vector<json> rows_of(int n) {
  std::vector<json> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(with(kRow, {{"start", fmt::format("{:02}:00", 7 + i)},
                               {"kegiatan", fmt::format("Kegiatan nomor {} yang cukup panjang "
                                                        "untuk dipotong di log",
                                                        i)}}));
  return rows;
}

TEST_F(PushJobTest, CreatesEachRowRecordsItAndSavesOneBatch) {
  answer_with({created("da-a"), created(42)});
  auto job = run(rows_of(2), 220, false, "2026-abcdefgh");
  EXPECT_EQ(job.status, "done");
  EXPECT_EQ(job.done, 2u);
  EXPECT_EQ(job.ok_count, 2u);
  EXPECT_EQ(job.created_count, 2u);
  EXPECT_EQ(lines(job),
            (std::vector<std::string>{
                "ok 2026-07-08 07:00-09:00: Kegiatan nomor 0 yang cukup panjang untuk ",
                "ok 2026-07-08 08:00-09:00: Kegiatan nomor 1 yang cukup panjang untuk "}));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1]["start"], "08:00");

  ASSERT_TRUE(batch_);
  EXPECT_EQ((*batch_)["type"], "daily_push");
  EXPECT_EQ((*batch_)["label"], "Kirim 2 Kegiatan Harian (abcdef)");
  EXPECT_EQ((*batch_)["accountId"], db::resolve_active_account(t_.state().storage)->id);
  EXPECT_EQ((*batch_)["records"],
            (json{daily_batch_record("da-a", "2026-07-08", "07:00", "09:00").stored(),
                  daily_batch_record("42", "2026-07-08", "08:00", "09:00").stored()}));
}

// Each created activity is in the batch before the next row is sent, so a push that never ends
// (the program killed or quit) leaves every activity it created undoable.
TEST_F(PushJobTest, EachCreatedActivityIsInTheBatchBeforeTheNextRowIsSent) {
  answer_with({created("da-a"), json::object(), refused("x"), created("da-d")});
  run(rows_of(5));
  EXPECT_EQ(stored_before_, (std::vector<std::size_t>{0, 1, 1, 1, 2}));
  ASSERT_TRUE(batch_);
  EXPECT_EQ((*batch_)["label"], "Kirim 3 Kegiatan Harian (3-h)");
  EXPECT_EQ((*batch_)["count"], 3);
}

TEST_F(PushJobTest, PausesFollowEveryRowThatDidNotStopTheJob) {
  // The random source gives 1 here: every pause is its range's lower bound.
  struct Case {
    std::uint64_t base;
    std::int64_t pause;
  };
  for (auto [base, pause] : {Case{220, 260}, Case{300, 300}, Case{2000, 2000}}) {
    pauses_.clear();
    run(rows_of(3), base);
    EXPECT_EQ(pauses_, (std::vector<std::int64_t>(3, pause))) << base;
  }
}

class PushJobHighPauses : public PushJobTest {
 protected:
  PushJobHighPauses() : PushJobTest(~std::uint64_t{0}) {}
};

TEST_F(PushJobHighPauses, TheUpperBoundsOfTheRowAndRecalculationPauses) {
  std::vector<json> rows = rows_of(2);
  run(rows, 2000, true);
  EXPECT_EQ(pauses_, (std::vector<std::int64_t>{2320, 2320, 460}));
  pauses_.clear();
  run(rows, 220);
  EXPECT_EQ(pauses_, (std::vector<std::int64_t>{580, 580}));
}

TEST_F(PushJobTest, ThreeFailuresAtTheStartStopTheJob) {
  answer_with({refused("Ditolak 1"), refused("Ditolak 2"), refused("Ditolak 3")});
  auto job = run(rows_of(5), 220, true);
  EXPECT_EQ(job.status, "cancelled");
  EXPECT_EQ(job.done, 3u);
  EXPECT_EQ(job.fail_count, 3u);
  EXPECT_EQ(sent_.size(), 3u);
  EXPECT_EQ(pauses_.size(), 2u);  // none after the row that stopped the job
  EXPECT_EQ(lines(job), (std::vector<std::string>{
                            "err 2026-07-08 07:00-09:00: Ditolak 1",
                            "err 2026-07-08 08:00-09:00: Ditolak 2",
                            "err 2026-07-08 09:00-09:00: Ditolak 3",
                            std::string("warn ") + kPushEarlyStop,
                        }));
  EXPECT_TRUE(recalcs_.empty());
  EXPECT_FALSE(batch_);
}

TEST_F(PushJobTest, FailureCountsAndWhenTheyStop) {
  struct Case {
    const char* name;
    std::vector<cdp::KinerjaResult<json>> answers;
    std::size_t rows;
    const char* status;
    std::uint64_t done, ok, failed;
  };
  const Case cases[] = {
      {"a success, then five failures",
       {created("da-1"), refused("x"), refused("x"), refused("x"), refused("x"), refused("x")},
       6,
       "done",
       6,
       1,
       5},
      {"two answers without an id, then a refusal",
       {json::object(), json{{"id", nullptr}}, refused("x")},
       5,
       "cancelled",
       3,
       0,
       3},
      {"three answers without an id never stop it",
       {json::object(), json::object(), json::object(), created("da-4")},
       4,
       "done",
       4,
       1,
       3},
      {"a link failure counts as a failure", {refused("x"), refused("x")}, 3, "cancelled", 3, 0, 3},
  };
  for (const auto& c : cases) {
    sent_.clear();
    answer_with(c.answers);
    std::vector<json> rows = rows_of(int(c.rows));
    if (std::string(c.name) == "a link failure counts as a failure")
      rows[2]["bukti_eviden"] = "ftp://x";
    auto job = run(rows);
    EXPECT_EQ(job.status, c.status) << c.name;
    EXPECT_EQ(job.done, c.done) << c.name;
    EXPECT_EQ(job.ok_count, c.ok) << c.name;
    EXPECT_EQ(job.fail_count, c.failed) << c.name;
  }
  // The link was checked without a request.
  EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(PushJobTest, WhenTheRecordMayExistTheLogSaysSo) {
  answer_with({json{{"data", {{"id", nullptr}}}},
               cdp::kinerja_fail(cdp::FailureKind::MaybeSent, "Koneksi terputus."),
               refused("Ditolak.")});
  auto job = run(rows_of(3));
  EXPECT_EQ(lines(job),
            (std::vector<std::string>{
                std::string("err ") + kPushNoId,
                std::string("err 2026-07-08 08:00-09:00: Koneksi terputus. ") + kPushMayExist,
                "err 2026-07-08 09:00-09:00: Ditolak.",
                std::string("warn ") + kPushEarlyStop,
            }));
  EXPECT_EQ(job.created_count, 0u);
  EXPECT_FALSE(batch_);
}

TEST_F(PushJobTest, RecalculatesEachTouchedPlanOnceAfterTheLastRow) {
  std::vector<json> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back(i % 2 ? with(kRow, {{"renaksi_id", nullptr},
                                       {"renaksi_organisasi_id", "ra-org"},
                                       {"bagian", "organisasi"}})
                         : with(kRow, {{"bagian", i == 0   ? json("lama")
                                                  : i == 8 ? json(5)
                                                           : json("individu")}}));
  rows.push_back(with(kRow, {{"renaksi_id", ""}, {"renaksi_organisasi_id", nullptr}}));
  run(rows, 220, true);
  // The later row of a plan decides its bagian (a bagian that is no text is "individu"); a row
  // that names no plan recalculates nothing.
  EXPECT_EQ(recalcs_, (std::vector<std::string>{"individu:ra-31", "organisasi:ra-org"}));
  EXPECT_EQ(pauses_.size(), 13u);

  recalcs_.clear();
  run(rows, 220, false);
  EXPECT_TRUE(recalcs_.empty());
  run(rows, 220, true, "2026-3-h", /*cancel_first=*/true);
  EXPECT_TRUE(recalcs_.empty());
}

TEST_F(PushJobTest, ABatchThatCannotBeSavedIsSaidInTheLog) {
  ASSERT_TRUE(t_.state().storage.with([](SQLite::Database& db) {
    db.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON batches BEGIN SELECT RAISE(ABORT, 'penuh'); END");
  }));
  auto job = run(rows_of(1));
  EXPECT_EQ(job.status, "done");
  EXPECT_FALSE(batch_);
  EXPECT_EQ(lines(job).back(), "err " + fmt::format(jobs::kBatchNotSaved, "penuh"));
}

TEST_F(PushJobTest, ACancelledJobKeepsWhatItCreated) {
  auto job = run(rows_of(3), 220, false, "2026-3-h", /*cancel_first=*/true);
  EXPECT_EQ(job.status, "cancelled");
  EXPECT_EQ(job.done, 0u);
  EXPECT_TRUE(sent_.empty());
}

}  // namespace
}  // namespace sembrani::daily
