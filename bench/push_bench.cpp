// What the push job costs of its own per row, beyond its pauses and its e-Kinerja call: the job
// body over a year of plan rows (708 rows of the planner's shape: three slots a working day,
// twenty action plans) with the creation answered at once (an id made on the spot) and pauses
// that return at once, the job's counters, log lines, recalculation map and each created activity
// written into its batch of a real SQLite database as it is created. Medians of whole jobs,
// divided by the rows.
//
//   build-*/bench/bench_push_bench [iterations]   (default 30)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "daily/push.h"
#include "db/accounts.h"
#include "jobs/jobs.h"
#include "support/handler_kit.h"

using namespace sembrani;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRows = 708;
constexpr int kPlans = 20;

std::vector<json> year_rows() {
  std::vector<json> rows;
  const char* slots[][2] = {{"07:30", "10:00"}, {"10:00", "12:00"}, {"13:00", "16:00"}};
  for (int i = 0; i < kRows; ++i) {
    int plan = i % kPlans;
    bool org = plan % 4 == 3;
    std::string id = fmt::format("ra-{}", plan);
    std::string day = fmt::format("2025-{:02}-{:02}", 1 + (i / 60) % 12, 1 + (i / 3) % 28);
    rows.push_back({{"bagian", org ? "organisasi" : "individu"},
                    {"bukti_eviden", "https://drive.example/bukti/2025"},
                    {"date", day},
                    {"date_formatted", day},
                    {"day_name", "Senin"},
                    {"end", slots[i % 3][1]},
                    {"indikator_id", org ? json(nullptr) : json("ind-1")},
                    {"indikator_organisasi_id", org ? json("ind-1") : json(nullptr)},
                    {"is_cuti", "0"},
                    {"is_selesai", "1"},
                    {"is_trajectory", plan % 5 == 4 ? "1" : "0"},
                    {"kegiatan", fmt::format("Menyusun laporan kegiatan layanan administrasi "
                                             "kepegawaian bagian {} sesuai jadwal",
                                             plan)},
                    {"minutes", 150},
                    {"periode_id", "2025-3"},
                    {"realisasi_activity", "1"},
                    {"renaksi_id", org ? json(nullptr) : json(id)},
                    {"renaksi_label", "Laporan"},
                    {"renaksi_organisasi_id", org ? json(id) : json(nullptr)},
                    {"rhk_id", "rhk-1"},
                    {"rhk_organisasi_id", nullptr},
                    {"satuan_activity", "Laporan"},
                    {"satuan_label", "Laporan"},
                    {"selected", true},
                    {"skp_id", "skp-2025"},
                    {"start", slots[i % 3][0]},
                    {"temp_id", fmt::format("plan_{}", i)}});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  testing::TestState t(testing::test_settings(), Clock{}, [](std::chrono::milliseconds) {});
  auto& app = t.state();
  const std::string account_id = db::resolve_active_account(app.storage).value().id;
  const std::vector<json> rows = year_rows();

  auto once = [&](bool recalc) {
    daily::PushJob job;
    job.account_id = account_id;
    job.rows = rows;
    job.recalc = recalc;
    job.periode = "skp-2025-3";
    job.job_id = app.jobs.with([&](jobs::JobRegistry& r) {
      return jobs::create_job(r, daily::kPushJobType, job.rows.size(), app.clock);
    });
    std::uint64_t n = 0;
    daily::PushCalls calls{
        [&n](const json&) -> cdp::KinerjaResult<json> {
          return json{{"id", fmt::format("da-{}", ++n)}};
        },
        [](std::string_view, std::string_view) -> cdp::KinerjaResult<json> { return json{}; },
    };
    auto start = Steady::now();
    daily::run_daily_push_job(app.job_env(), app.storage, calls, job);
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
  };

  for (bool recalc : {false, true}) {
    for (int i = 0; i < 3; ++i) once(recalc);
    std::vector<double> times;
    for (int i = 0; i < iterations; ++i) times.push_back(once(recalc));
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    std::printf("push job, %d rows%s: median %.2f ms per job, %.4f ms per row\n", kRows,
                recalc ? " with recalculation" : "", median, median / kRows);
  }
  return 0;
}
