// The request runner with a scripted DevTools endpoint standing in for the page: attempts, waits,
// the reading of odd page results, the refusal of dot segments and the fallback decisions.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cdp/evaluate.h"
#include "cdp/harness.h"
#include "cdp/runner.h"
#include "cdp/token_cache.h"
#include "fakes/chromium.h"
#include "fakes/devtools_fake.h"

namespace sembrani::cdp {
namespace {

using fakes::DevtoolsStep;
using fakes::FakeDevtools;
using test::CdpHarness;
using test::kind_of;
using test::message_of;
using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

constexpr const char* kOrigin = "https://kinerja.test.invalid";
constexpr const char* kExpired =
    "Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.";

json page_result(bool ok, int status, json data = nullptr) {
  return {{"ok", ok}, {"status", status}, {"data", std::move(data)}};
}

// Each DevTools connection (one attempt) answers the next value.
void answer_in_turn(FakeDevtools& fake, const std::vector<json>& values) {
  std::vector<std::vector<DevtoolsStep>> scripts;
  for (const auto& v : values) scripts.push_back({DevtoolsStep::value(v)});
  fake.script(scripts);
}

class RunnerWithScriptedPage : public ::testing::Test {
 protected:
  RunnerWithScriptedPage() { fake_.set_page(std::string(kOrigin) + "/skp"); }

  Result<json> run(std::string_view method, std::string_view path, const json* body = nullptr) {
    return message_of(run_kinerja_request(h_.ctx, method, path, fake_.port(), body));
  }

  FakeDevtools fake_;
  CdpHarness h_;
};

TEST_F(RunnerWithScriptedPage, RetryWaitsAreAttemptTimesSixHundredPlusTheClocksJitter) {
  struct Case {
    int millis;  // the millisecond part of the wall clock
    std::vector<ms> waits;
  };
  for (auto c : {Case{0, {600ms, 1200ms}}, Case{349, {949ms, 1549ms}}, Case{350, {600ms, 1200ms}},
                 Case{999, {899ms, 1499ms}}}) {
    SCOPED_TRACE(c.millis);
    CdpHarness h;
    h.clock.wall = [&] { return WallTime(std::chrono::seconds(1'700'000'000) + ms(c.millis)); };
    answer_in_turn(fake_, {page_result(false, 503), page_result(false, 503),
                           page_result(true, 200, {{"success", true}, {"data", 5}})});
    auto r = message_of(run_kinerja_request(h.ctx, "GET", "/api/x", fake_.port(), nullptr));
    EXPECT_EQ(r, json(5));
    EXPECT_EQ(h.recorded_waits(), c.waits);
  }
}

TEST_F(RunnerWithScriptedPage, AttemptsAndRetriedStatusesByMethod) {
  struct Case {
    const char* method;
    std::vector<json> answers;
    int attempts;
    Result<json> expected;
    std::optional<FailureKind> kind;
  };
  const std::string slow =
      "Server e-Kinerja BKN sedang lambat atau gangguan sementara. Data Anda aman — silakan coba "
      "sebentar lagi.";
  const std::string busy =
      "Server e-Kinerja BKN sedang sibuk membatasi permintaan. Tunggu sebentar lalu coba lagi.";
  std::vector<Case> cases = {
      {"GET",
       {page_result(false, 502), page_result(false, 504), page_result(false, 429)},
       3,
       fail(busy),
       FailureKind::ServiceDown},
      {"GET",
       {page_result(false, 500, {{"message", "Internal"}})},
       1,
       fail("Internal"),
       FailureKind::Refused},
      {"POST", {page_result(false, 503)}, 1, fail(slow), FailureKind::ServiceDown},
      {"PUT", {page_result(false, 502)}, 1, fail(slow), FailureKind::ServiceDown},
      {"DELETE",
       {page_result(false, 429), page_result(false, 429)},
       2,
       fail(busy),
       FailureKind::ServiceDown},
      {"POST",
       {page_result(false, 429), page_result(true, 201, "made")},
       2,
       json("made"),
       std::nullopt},
      {"GET", {page_result(false, 401)}, 1, fail(kExpired), FailureKind::SessionExpired},
      {"POST",
       {page_result(true, 200, {{"success", false}, {"message", "Sudah ada"}})},
       1,
       fail("BKN REJECT (200): Sudah ada"),
       FailureKind::Refused},
      // Only "GET" exactly is a read.
      {"get", {page_result(false, 503)}, 1, fail(slow), FailureKind::ServiceDown},
      // "Not there": the service's 404 whatever it says, or its own words in any refusal;
      // nothing else that merely mentions them, and no 404 page of something in front of it.
      {"DELETE",
       {page_result(false, 404, {{"message", "Not Found"}})},
       1,
       fail("Not Found"),
       FailureKind::NotFound},
      {"DELETE",
       {page_result(false, 404, "")},
       1,
       fail("Permintaan ditolak server e-Kinerja (kode 404)."),
       FailureKind::NotFound},
      {"DELETE",
       {page_result(false, 404, "<html>gone</html>")},
       1,
       fail("Permintaan ditolak server e-Kinerja (kode 404)."),
       FailureKind::Refused},
      {"DELETE",
       {page_result(false, 422, {{"success", false}, {"message", " Data tidak ditemukan. "}})},
       1,
       fail(" Data tidak ditemukan. "),
       FailureKind::NotFound},
      {"DELETE",
       {page_result(true, 200, {{"success", false}, {"message", "Data tidak ditemukan."}})},
       1,
       fail("BKN REJECT (200): Data tidak ditemukan."),
       FailureKind::NotFound},
      {"DELETE",
       {page_result(false, 422, {{"message", "Data tidak ditemukan di periode ini."}})},
       1,
       fail("Data tidak ditemukan di periode ini."),
       FailureKind::Refused},
      {"GET",
       {page_result(false, 410, {{"message", "not found"}})},
       1,
       fail("not found"),
       FailureKind::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FakeDevtools fake;
    fake.set_page(std::string(kOrigin) + "/skp");
    answer_in_turn(fake, c.answers);
    CdpHarness h;
    auto r = run_kinerja_request(h.ctx, c.method, "/api/x", fake.port(), nullptr);
    EXPECT_EQ(message_of(r), c.expected);
    EXPECT_EQ(kind_of(r), c.kind);
    EXPECT_EQ(fake.websocket_connections(), c.attempts);
    EXPECT_EQ(h.recorded_waits().size(), static_cast<size_t>(c.attempts - 1));
  }
}

// Every failed call answers 502, whatever its kind: input refused before sending is answered as
// the service's own refusal would be, and a record the service says is not there is a failure of
// the service like the others.
TEST(FailureStatus, EveryKindAnswers502) {
  for (auto [kind, status] :
       {std::pair{FailureKind::InvalidInput, 502}, std::pair{FailureKind::NotFound, 502},
        std::pair{FailureKind::Refused, 502}, std::pair{FailureKind::NotReached, 502},
        std::pair{FailureKind::MaybeSent, 502}, std::pair{FailureKind::SessionExpired, 502},
        std::pair{FailureKind::ServiceDown, 502}})
    EXPECT_EQ(failure_status({kind, 404, "x"}), status) << kind_name(kind);
}

TEST_F(RunnerWithScriptedPage, OddPageResults) {
  struct Case {
    const char* name;
    json result;
    Result<json> expected;
  };
  const auto refused = [](int code) {
    return fail("Permintaan ditolak server e-Kinerja (kode " + std::to_string(code) + ").");
  };
  std::vector<Case> cases = {
      {"a text", "hello", refused(500)},
      {"null", nullptr, refused(500)},
      {"a list", json::array({1}), refused(500)},
      {"ok only as the value true", {{"ok", "true"}, {"status", 200}, {"data", 1}}, refused(200)},
      {"ok as 1", {{"ok", 1}, {"status", 200}, {"data", 1}}, refused(200)},
      {"a status that is a text", {{"ok", false}, {"status", "503"}}, refused(500)},
      {"a negative status", {{"ok", false}, {"status", -1}}, refused(500)},
      {"a fractional status", {{"ok", false}, {"status", 503.5}}, refused(500)},
      {"ok with a status that is no integer",
       {{"ok", true}, {"status", "x"}, {"data", 7}},
       json(7)},
      {"ok without data", {{"ok", true}, {"status", 200}}, json(nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer_in_turn(fake_, {c.result});
    int before = fake_.websocket_connections();
    auto r = run_kinerja_request(h_.ctx, "GET", "/api/x", fake_.port(), nullptr);
    EXPECT_EQ(message_of(r), c.expected);
    EXPECT_EQ(kind_of(r), c.expected ? std::nullopt : std::optional(FailureKind::Refused));
    // A status that is not an integer counts as 500, which a read does not retry.
    EXPECT_EQ(fake_.websocket_connections(), before + 1);
  }
}

TEST_F(RunnerWithScriptedPage, ScriptCarriesMethodBodyTimeoutAndResolvedPath) {
  h_.remote.overrides.with([](OriginOverrides& o) { o.path_rewrites["/api/skp"] = "/v2/skp"; });
  json body = {{"text", "a\"b</script>"}};
  struct Case {
    const char* method;
    std::string path;
    const json* body;
    std::vector<std::string> parts;
  };
  std::vector<Case> cases = {
      {"GET",
       "api/skp/1",
       nullptr,
       {"const method = \"GET\";", "const body = undefined;", "const timeoutMs = 20000;",
        "const path = \"/v2/skp/1\";"}},
      {"POST",
       "/api/x",
       &body,
       {"const method = \"POST\";", "const body = {\"text\":\"a\\\"b</script>\"};",
        "const timeoutMs = 28000;", "const path = \"/api/x\";"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    answer_in_turn(fake_, {page_result(true, 200, 1)});
    ASSERT_TRUE(run(c.method, c.path, c.body).has_value());
    json sent = json::parse(fake_.messages().back());
    std::string expression = sent["params"]["expression"];
    for (const auto& part : c.parts) EXPECT_NE(expression.find(part), std::string::npos) << part;
  }
}

TEST_F(RunnerWithScriptedPage, DotSegmentsAreRefusedBeforeAnyRequest) {
  const std::string invalid = "Alamat permintaan e-Kinerja tidak valid.";
  for (const char* path : {"/api/skp/../pegawai", "/api/skp/./1", "/api/%2E%2E/x", "/api/%2e%2E",
                           "/api/.%2e/x", "/api/%2e", "api/..", "/api/skp/..?x=1", "/..#x"}) {
    SCOPED_TRACE(path);
    auto r = run_kinerja_request(h_.ctx, "DELETE", path, fake_.port(), nullptr);
    EXPECT_EQ(message_of(r), fail(invalid));
    EXPECT_EQ(kind_of(r), FailureKind::InvalidInput);
  }
  EXPECT_TRUE(fake_.requests().empty());

  answer_in_turn(fake_, {page_result(true, 200, "ok")});
  for (const char* path : {"/api/skp/...", "/api/skp/.x", "/api/a..b", "/api/x?to=..",
                           "/api/%2E%2E%2E", "/api/%2E1", "/api/x#.."}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run("GET", path), json("ok"));
  }
}

TEST(RunnerFallback, NoBrowserAndNoCachedTokenEndsAtOnceWithTheDevtoolsMessage) {
  CdpHarness h;
  auto r = run_kinerja_request(h.ctx, "GET", "/api/x", fakes::unused_port(), nullptr);
  EXPECT_EQ(message_of(r), fail(kBrowserNotOpen));
  EXPECT_EQ(kind_of(r), FailureKind::NotReached);
  EXPECT_TRUE(h.recorded_waits().empty());
}

// A write goes the direct road only when the DevTools road certainly did not send it; once the
// evaluate message may have gone out (a tab reloading mid-request ends the connection in any of
// these ways), sending it again directly could record it twice. A read is repeated either way.
TEST(RunnerFallback, AWriteGoesDirectOnlyWhenTheDevtoolsRoadCertainlyDidNotSendIt) {
  struct Road {
    const char* name;
    bool sent;  // the evaluate message went out before the road failed
    std::string message;
    std::function<void(FakeDevtools&, CdpHarness&)> arrange;
    bool closed_port = false;  // nothing listens on the DevTools port
  };
  auto page = [](FakeDevtools& f) { f.set_page(std::string(kOrigin) + "/skp"); };
  auto after_send = [page](std::vector<DevtoolsStep> steps) {
    return [page, steps](FakeDevtools& f, CdpHarness&) {
      page(f);
      f.script({steps});
    };
  };
  std::vector<Road> roads = {
      {"no target list", false, kBrowserNotOpen, [](FakeDevtools&, CdpHarness&) {}, true},
      {"no target on the origin", false, kNoEkinerjaPage,
       [](FakeDevtools& f, CdpHarness&) { f.set_list(json::array()); }},
      {"handshake refused", false, kConnectFailed,
       [page](FakeDevtools& f, CdpHarness&) {
         page(f);
         f.set_handshake(fakes::Handshake::Refuse);
       }},
      {"handshake never answered", false, kConnectFailed,
       [page](FakeDevtools& f, CdpHarness&) {
         page(f);
         f.set_handshake(fakes::Handshake::Stall);
       }},
      {"dropped after the send", true, kTabClosed, after_send({DevtoolsStep::drop()})},
      {"reset after the send", true, kConnectionBroken, after_send({DevtoolsStep::reset()})},
      {"closed after the send", true, kTabClosed, after_send({DevtoolsStep::close()})},
      {"silent past the deadline", true, kAnswerDeadline, after_send({DevtoolsStep::silence()})},
      {"the page went away during the await", true, "Kendala Chrome: {\"code\":-32000}",
       after_send({DevtoolsStep::text(R"({"id":1,"error":{"code":-32000}})")})},
  };
  for (const auto& road : roads) {
    for (const char* method : {"POST", "PUT", "DELETE", "GET"}) {
      SCOPED_TRACE(std::string(road.name) + ", " + method);
      const bool is_get = std::string_view(method) == "GET";
      FakeDevtools fake;  // its HTTP side also stands for the service
      CdpHarness h;
      h.ctx.devtools.answer_deadline = 300ms;
      h.ctx.devtools.read_slice = 100ms;
      h.ctx.devtools.handshake_timeout = 300ms;
      road.arrange(fake, h);
      std::uint16_t devtools_port = road.closed_port ? fakes::unused_port() : fake.port();
      h.remote.overrides.with([&](OriginOverrides& o) {
        o.base_origin = "http://127.0.0.1:" + std::to_string(fake.port());
      });
      cdp::token_cache_put(h.ctx.tokens, devtools_port, "cached-token", std::nullopt, std::nullopt);
      json body = json::object();
      auto r =
          run_kinerja_request(h.ctx, method, "/api/rec/1", devtools_port, is_get ? nullptr : &body);
      std::vector<fakes::DevtoolsRequest> direct;
      for (const auto& req : fake.requests())
        if (req.target == "/api/rec/1") direct.push_back(req);
      if (road.sent && !is_get) {
        EXPECT_EQ(message_of(r), fail(road.message));
        EXPECT_EQ(kind_of(r), FailureKind::MaybeSent);
        EXPECT_TRUE(direct.empty());
      } else {
        // The stand-in answers 404 to the direct request, which is not retried.
        EXPECT_EQ(message_of(r), fail("Permintaan ditolak server e-Kinerja (kode 404)."));
        EXPECT_EQ(kind_of(r), FailureKind::NotFound);
        ASSERT_EQ(direct.size(), 1u);
        EXPECT_EQ(direct[0].method, method);
        EXPECT_EQ(direct[0].header("Authorization"), "Bearer cached-token");
      }
      EXPECT_EQ(fake.websocket_connections(), road.sent ? 1 : 0);
    }
  }
}

TEST(RunnerFallback, WithoutACachedTokenTheDevtoolsFailureIsTheAnswer) {
  struct Case {
    const char* method;
    std::vector<DevtoolsStep> steps;
    std::string message;
    FailureKind kind;
  };
  std::vector<Case> cases = {
      {"GET", {DevtoolsStep::drop()}, kTabClosed, FailureKind::MaybeSent},
      {"POST", {DevtoolsStep::reset()}, kConnectionBroken, FailureKind::MaybeSent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FakeDevtools fake;
    fake.set_page(std::string(kOrigin) + "/skp");
    fake.script({c.steps});
    CdpHarness h;
    auto r = run_kinerja_request(h.ctx, c.method, "/api/rec/1", fake.port(), nullptr);
    EXPECT_EQ(message_of(r), fail(c.message));
    EXPECT_EQ(kind_of(r), c.kind);
    EXPECT_EQ(fake.websocket_connections(), 1);
    EXPECT_TRUE(h.recorded_waits().empty());
  }
}

}  // namespace
}  // namespace sembrani::cdp
