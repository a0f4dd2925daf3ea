// What the road through the page costs: the median time of one trivial GET through the request
// runner in headless Chromium, and through the runner's direct request with a cached token (the
// browser gone), each against a plain HTTP GET of the same fake route.
//
//   build-*/bench/bench_runner_bench [iterations]   (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include "bench_util.h"
#include "cdp/context.h"
#include "cdp/runner.h"
#include "cdp/token_cache.h"
#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "support/test_app.h"
#include "util/settings.h"

using namespace sembrani;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kWarmUps = 10;  // warm up connections and the page

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
  if (iterations < 1) iterations = 1;

  fakes::FakeEkinerja fake;
  fake.script("GET", "api/ping", {fakes::Answer::envelope("pong")});
  fake.accept_token("bench-token");

  BuiltinSettings settings = testing::test_settings();
  settings.ekinerja_origin = fake.origin();
  cdp::RemoteValues remote(settings.ekinerja_origin);
  sembrani::Clock clock;
  cdp::CdpContext ctx{
      HttpClient(std::chrono::seconds(20)), {}, settings, remote, clock, real_sleeper()};

  auto expect_pong = [](const cdp::KinerjaResult<json>& r) {
    if (!r || *r != "pong") throw std::runtime_error(r ? r->dump() : r.error().message);
  };

  HttpClient plain_client(std::chrono::seconds(20));
  HttpRequest plain;
  plain.url = fake.origin() + "/api/ping";
  plain.headers = {{"Authorization", "Bearer bench-token"}, {"Accept", "application/json"}};
  double plain_ms = bench::median_ms(kWarmUps, iterations, [&] {
    auto r = plain_client.send(plain);
    if (!r || r->status != 200) throw std::runtime_error("plain GET failed");
  });

  double page_ms;
  {
    fakes::Chromium browser(fake.origin() + "/skp");
    page_ms = bench::median_ms(kWarmUps, iterations, [&] {
      expect_pong(cdp::run_kinerja_request(ctx, "GET", "/api/ping", browser.port()));
    });
  }

  std::uint16_t closed_port = fakes::unused_port();
  cdp::token_cache_put(ctx.tokens, closed_port, "bench-token", std::nullopt, std::nullopt);
  double direct_ms = bench::median_ms(kWarmUps, iterations, [&] {
    expect_pong(cdp::run_kinerja_request(ctx, "GET", "/api/ping", closed_port));
  });

  std::printf("iterations            %d\n", iterations);
  std::printf("plain HTTP GET        %8.3f ms  1.00x\n", plain_ms);
  std::printf("through the page      %8.3f ms  %.2fx\n", page_ms, page_ms / plain_ms);
  std::printf("direct, cached token  %8.3f ms  %.2fx\n", direct_ms, direct_ms / plain_ms);
  return 0;
}
