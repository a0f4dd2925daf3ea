// What the SKP summary costs beyond its e-Kinerja calls, for a large SKP: many periods, hundreds
// of action plans, evidence entries and daily activities. The reads are first made for real (the
// runner's direct road with a cached token against the fake's model) and recorded; the summary
// is then built again and again from the recorded answers, so only its own work is timed.
//
//   build-*/bench/bench_summary_bench [iterations] [periods] [plans per period] [summary.json]
//   (defaults 50, 24, 300; the last, when given, receives the summary as GET /api/summary answers
//   it, for the home view's benchmark, bench/home_render.mjs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.h"
#include "cdp/context.h"
#include "cdp/runner.h"
#include "cdp/token_cache.h"
#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "fakes/ekinerja_model.h"
#include "skp/read_model.h"
#include "support/test_app.h"
#include "util/settings.h"

using namespace sembrani;
using Steady = std::chrono::steady_clock;

namespace {

using bench::median;

constexpr int kRhks = 12;
constexpr int kIndicatorsPerRhk = 3;

std::string id(const char* prefix, int a, int b = -1) {
  return std::string(prefix) + "-" + std::to_string(a) + (b < 0 ? "" : "-" + std::to_string(b));
}

// One SKP with `periods` periods (every fourth takes daily activities, the last is final), each
// with `plans` action plans, as many indicator evidence entries, a realisation per indicator and,
// in daily periods, two activities per plan.
json large_store(int periods, int plans) {
  json kinerja = json::array();
  std::vector<std::string> indicators;
  for (int r = 0; r < kRhks; ++r) {
    json inds = json::array();
    for (int i = 0; i < kIndicatorsPerRhk; ++i) {
      indicators.push_back(id("ind", r, i));
      inds.push_back({{"id", indicators.back()},
                      {"indikator", "Indikator " + indicators.back()},
                      {"target", "12 Dokumen"}});
    }
    kinerja.push_back({{"rhk_id", id("rhk", r)},
                       {"rhk", "Hasil kerja " + std::to_string(r)},
                       {"bagian", "individu"},
                       {"indikators", inds}});
  }
  json period_list = json::array(), data = json::object(), daily = json::array();
  for (int p = 0; p < periods; ++p) {
    bool final = p == periods - 1;
    bool harian = !final && p % 4 == 2;
    std::string key = final ? "2026-final" : "2026-" + std::to_string(p + 1) + "-x";
    period_list.push_back({{"periode", key},
                           {"nama", "Periode " + std::to_string(p + 1)},
                           {"jenis_periode", final ? "final" : "triwulan"},
                           {"periode_awal", "2026-01-01"},
                           {"periode_akhir", "2026-03-31"},
                           {"batas_pengisian", "2026-04-10"},
                           {"is_kinerja_harian", harian}});
    json renaksi = json::array(), eviden = json::array(), realisasi = json::object();
    for (int k = 0; k < plans; ++k) {
      const std::string& ind = indicators[k % indicators.size()];
      std::string plan_id = id("ra", p, k);
      renaksi.push_back(
          {{"id", plan_id},
           {"skp_rhk_id", id("rhk", (k % indicators.size()) / kIndicatorsPerRhk)},
           {"skp_indikator_id", ind},
           {"deskripsi", "Rencana aksi nomor " + std::to_string(k)},
           {"target", "1"},
           {"eviden", "Bukti " + std::to_string(k)},
           {"bukti_eviden", "https://drive.example/Folder/" + std::to_string(k % 50)}});
      eviden.push_back({{"id", id("ev", p, k)},
                        {"skp_indikator_id", ind},
                        {"eviden", "Bukti dukung " + std::to_string(k)},
                        {"bukti_eviden", " HTTPS://Drive.Example/Bukti/" + std::to_string(k) + " "},
                        {"bagian", "individu"}});
      if (harian)
        for (int d = 0; d < 2; ++d)
          daily.push_back({{"id", id("da", p, 2 * k + d)},
                           {"skp_id", "skp-besar"},
                           {"periode_id", std::to_string(p + 1) + "-x"},
                           {"date", "2026-07-" + std::to_string(10 + k % 20)},
                           {"renaksi_id", plan_id},
                           {"realisasi_activity", "1"}});
    }
    for (const auto& ind : indicators) realisasi[ind] = {{"realisasi", "SESUAI"}};
    data[key] = {{"info", {{"skp_penilaian_id", id("spn", p)}}},
                 {"renaksi", renaksi},
                 {"eviden", eviden},
                 {"realisasi", realisasi}};
  }
  json skp = {{"id", "skp-besar"},          {"tahun", 2026},
              {"status", "Disetujui"},      {"info", {{"tahun", 2026}, {"status", "Disetujui"}}},
              {"kinerja", kinerja},         {"periods", period_list},
              {"penilaian", json::array()}, {"periodData", data}};
  return {
      {"profil", {{"nip", "1"}, {"nama", "Bench"}}}, {"skp", json::array({skp})}, {"daily", daily}};
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  int periods = argc > 2 ? std::max(1, std::atoi(argv[2])) : 24;
  int plans = argc > 3 ? std::max(1, std::atoi(argv[3])) : 300;

  fakes::FakeEkinerja fake;
  fakes::EkinerjaModel model(large_store(periods, plans));
  model.install(fake);
  fake.accept_token("bench-token");

  BuiltinSettings settings = testing::test_settings();
  settings.ekinerja_origin = fake.origin();
  cdp::RemoteValues remote(settings.ekinerja_origin);
  sembrani::Clock clock;
  cdp::CdpContext ctx{
      HttpClient(std::chrono::seconds(20)), {}, settings, remote, clock, real_sleeper()};
  std::uint16_t port = fakes::unused_port();
  cdp::token_cache_put(ctx.tokens, port, "bench-token", std::nullopt, std::nullopt);

  // Through the road once, recording every answer.
  std::map<std::string, json> answers;
  std::size_t answer_bytes = 0;
  auto started = Steady::now();
  auto real = skp::build_skp_summary(
      [&](const std::string& path) {
        auto r = cdp::run_kinerja_request(ctx, "GET", path, port);
        if (!r) throw std::runtime_error(path + ": " + r.error().message);
        answer_bytes += dump_compact(*r).size();
        answers[path] = *r;
        return r;
      },
      "skp-besar");
  double road_ms = std::chrono::duration<double, std::milli>(Steady::now() - started).count();
  if (!real) throw std::runtime_error(real.error().message);
  std::size_t calls = fake.api_requests().size();

  std::vector<double> own;
  for (int i = 0; i < iterations; ++i) {
    auto start = Steady::now();
    auto s = skp::build_skp_summary(
        [&](const std::string& path) { return cdp::KinerjaResult<json>(answers.at(path)); },
        "skp-besar");
    own.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    if (!s || *s != *real) throw std::runtime_error("a replayed summary differs");
  }
  // The replay's own copy of each answer, which the road's parse stands in for in the program.
  std::vector<double> copies;
  for (int i = 0; i < iterations; ++i) {
    auto start = Steady::now();
    for (const auto& [path, answer] : answers) {
      json copy = answer;
      if (copy.is_discarded()) std::abort();
    }
    copies.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
  }
  double own_ms = median(own) - median(copies);

  std::printf("periods %d, plans and evidence entries per period %d, daily activities %zu\n",
              periods, plans, model.store()["daily"].size());
  std::printf("e-Kinerja calls       %zu (3 + per period: 3 daily, 2 periodic, 1 final)\n", calls);
  std::printf("answers               %.1f MB of JSON\n", answer_bytes / 1e6);
  std::printf("through the road      %8.1f ms (direct road, fake on loopback, once)\n", road_ms);
  std::printf("copy of the answers   %8.2f ms (replay only, subtracted below)\n", median(copies));
  std::printf("own work, median      %8.2f ms per summary, %.3f ms per period (%d runs)\n", own_ms,
              own_ms / periods, iterations);
  if (argc > 4) {
    json reply = *real;
    reply["ok"] = true;
    reply["profil"] = {{"nama", "Bench Pegawai"}, {"nip", "1"}};
    std::ofstream(argv[4]) << dump_compact(reply);
  }
  return 0;
}
