// What one plan of a whole year costs: the planner over every date of a year (weekends, the
// built-in holidays, a few leave days and filled days), three slots a day, twenty action plans
// spread over four RHK items, half of them with stored templates, the default realisation split.
// The e-Kinerja reads are answered at once (their data is built in memory beforehand), so the
// figure is the planner's own work, and the reply's serialisation, which a route adds.
//
//   build-*/bench/bench_planner_bench [iterations]   (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "bench_util.h"
#include "daily/calendar.h"
#include "daily/planner.h"
#include "util/json.h"

using namespace sembrani;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kWarmUps = 5;

json year_renaksi() {
  json items = json::array();
  for (int r = 0; r < 4; ++r) {
    json indicator = {{"id", fmt::format("ind-{}", r)},
                      {"target", "12 Laporan"},
                      {"rencana_aksi", json::array()}};
    json own = json::array();
    for (int k = 0; k < 5; ++k) {
      json plan = {
          {"id", fmt::format("ra-{}-{}", r, k)},
          {"deskripsi", fmt::format("Jumlah dokumen laporan kegiatan nomor {} bidang {}", k, r)},
          {"target_renaksi", fmt::format("{},5", 10 + k)},
          {"satuan_renaksi", k % 2 ? "Laporan" : ""},
          {"is_trajectory", k == 4 ? "1" : "0"}};
      (k < 3 ? own : indicator["rencana_aksi"]).push_back(std::move(plan));
    }
    items.push_back({{"rhk_id", fmt::format("rhk-{}", r)},
                     {"rhk", fmt::format("Terselenggaranya layanan administrasi {}", r)},
                     {"bagian", r == 3 ? "organisasi" : "individu"},
                     {"rencana_aksi", std::move(own)},
                     {"indikators", json::array({std::move(indicator)})}});
  }
  return {{"rencana_aksi", std::move(items)}};
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
  if (iterations < 1) iterations = 1;

  const json renaksi = year_renaksi();
  json activities = json::array();
  for (int m = 1; m <= 12; ++m) activities.push_back({{"date", fmt::format("2025-{:02}-15", m)}});
  const json daily = {{"activities", std::move(activities)}};
  json templates = json::object();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 5; k += 2)
      templates[fmt::format("ra-{}-{}", r, k)] = {"Menyusun laporan harian", "Rapat koordinasi tim",
                                                  "Verifikasi berkas masuk"};
  const json body = {{"skpId", "skp-1"},
                     {"periode", "skp1-2025-1"},
                     {"startDate", "2025-01-01"},
                     {"endDate", "2025-12-31"},
                     {"slotPreset", "sukabumi"},
                     {"customHolidays", {"2025-07-07", "2025-07-08", "2025-07-09"}},
                     {"realizationMode", "by_target"},
                     {"isKadis", false}};
  const daily::HolidayCalendar holidays = daily::build_holiday_calendar({});
  const daily::ProfileFlags profile{"Kepala Subbagian Umum", "Dinas Contoh"};
  // A stand-in for the classification, whose own cost is once per action plan (20 calls).
  const generator::Classifier classify = [](std::string_view, std::string_view, std::string_view,
                                            std::string_view, bool) {
    return generator::SentenceProfile{false, 3, 8};
  };
  daily::PlanContext ctx{templates, holidays, profile, classify, 2025};

  size_t rows = 0, bytes = 0;
  double plan_ms = bench::median_ms(kWarmUps, iterations, [&] {
    auto plan = daily::plan_daily_activities(body, renaksi, daily, ctx);
    if (!plan) throw std::runtime_error(plan.error());
    rows = (*plan)["rows"].size();
  });
  double with_reply_ms = bench::median_ms(kWarmUps, iterations, [&] {
    auto plan = daily::plan_daily_activities(body, renaksi, daily, ctx);
    if (!plan) throw std::runtime_error(plan.error());
    bytes = dump_compact(json{{"ok", true}, {"plan", std::move(*plan)}}).size();
  });
  std::printf("planner, one year, 20 plans, 3 slots a day: %zu rows\n", rows);
  std::printf("  plan only:            median %.2f ms\n", plan_ms);
  std::printf("  plan and reply text:  median %.2f ms (%zu bytes)\n", with_reply_ms, bytes);
  return 0;
}
