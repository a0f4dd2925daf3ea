// The request runner for real: its fetch script runs in headless Chromium on the fake service's
// signed-in page; with the browser gone, the direct request with the cached token goes to the
// same fake.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cdp/evaluate.h"
#include "cdp/harness.h"
#include "cdp/origin.h"
#include "cdp/runner.h"
#include "cdp/token_cache.h"
#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "support/helpers.h"

namespace sembrani::cdp {
namespace {

using fakes::Answer;
using fakes::Chromium;
using fakes::FakeEkinerja;
using fakes::PageState;
using test::CdpHarness;
using test::kind_of;
using test::message_of;
using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

const std::string kSlow =
    "Server e-Kinerja BKN sedang lambat atau gangguan sementara. Data Anda aman — silakan coba "
    "sebentar lagi.";
const std::string kBusy =
    "Server e-Kinerja BKN sedang sibuk membatasi permintaan. Tunggu sebentar lalu coba lagi.";
const std::string kExpired =
    "Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.";
const std::string kNotAccepted = "Permintaan belum diterima server e-Kinerja BKN.";

// Answers to a write that look like success although the service did not carry it out, on
// either road: the session is gone (redirected to the sign-in page), or something in front of
// the API answered with a web page.
struct WriteAnswerCase {
  const char* name;
  const char* method;
  Answer answer;
  Result<json> expected;
  std::optional<FailureKind> kind;
};
std::vector<WriteAnswerCase> write_answer_cases() {
  const std::string page =
      "<!DOCTYPE html>\n<html><head><title>Masuk</title></head><body>Login</body></html>";
  return {
      {"a write redirected to the sign-in page", "POST", Answer::redirect("/skp"), fail(kExpired),
       FailureKind::SessionExpired},
      {"a delete redirected to the sign-in page", "DELETE", Answer::redirect("/skp"),
       fail(kExpired), FailureKind::SessionExpired},
      {"a 2xx web page", "POST", Answer::text(200, page, "text/html; charset=UTF-8"),
       fail(kNotAccepted), FailureKind::Refused},
      {"a 2xx web page labelled as text", "PUT",
       Answer::text(201, "\n  <html><body>x</body></html>"), fail(kNotAccepted),
       FailureKind::Refused},
      {"an empty 204 stays a success", "DELETE", Answer::text(204, ""), json(""), std::nullopt},
      {"a short text stays a success", "POST", Answer::text(200, "OK"), json("OK"), std::nullopt},
      {"an envelope stays a success", "POST", Answer::envelope("made"), json("made"), std::nullopt},
  };
}

BuiltinSettings settings_for(const FakeEkinerja& fake) {
  auto s = testing::test_settings();
  s.ekinerja_origin = fake.origin();
  return s;
}

class RunnerInChromium : public ::testing::Test {
 protected:
  Result<json> run(std::string_view method, std::string_view path, const json* body = nullptr) {
    return message_of(run_kinerja_request(h_.ctx, method, path, browser_.port(), body));
  }
  // What the echo endpoint saw, as the runner gave it back.
  json echo(std::string_view method, const std::string& rest, const json* body = nullptr) {
    auto r = run(method, "/api/__echo/" + rest, body);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(json());
  }

  FakeEkinerja fake_;
  CdpHarness h_{settings_for(fake_)};
  Chromium browser_{fake_.origin() + "/skp"};
};

TEST_F(RunnerInChromium, AWriteAnsweredOtherwiseThanByTheApiIsNotDone) {
  for (const auto& c : write_answer_cases()) {
    SCOPED_TRACE(c.name);
    fake_.clear_requests();
    fake_.script(c.method, "api/record/1", {c.answer});
    json body = json::object();
    auto r = run_kinerja_request(h_.ctx, c.method, "/api/record/1", browser_.port(), &body);
    EXPECT_EQ(message_of(r), c.expected);
    EXPECT_EQ(kind_of(r), c.kind);
    EXPECT_EQ(fake_.api_requests().size(), 1u);  // never sent again
  }
}

// The page's own bound starts before the token renewal: a renewal that outlasts it lets the
// script send nothing, so no request reaches the service after the program has given up.
TEST_F(RunnerInChromium, ASlowRenewalUsesUpThePagesBoundAndNothingIsSentAfterIt) {
  fake_.set_page_script(R"JS(
    const kc = document.getElementById('app').__vue_app__.config.globalProperties.$keycloak;
    const renew = kc.updateToken.bind(kc);
    window.renewals = [];
    kc.updateToken = (min) => {
      const slow = new Promise((resolve) => setTimeout(resolve, 1500)).then(() => renew(min));
      window.renewals.push(slow);
      return slow;
    };
    // Every API request the page starts is counted the moment it is started (the adapter's own
    // renewal request is not one).
    const send = window.fetch.bind(window);
    window.apiFetchesStarted = 0;
    window.fetch = (target, ...rest) => {
      if (new URL(String(target), location.href).pathname.startsWith('/api/')) {
        window.apiFetchesStarted += 1;
      }
      return send(target, ...rest);
    };
  )JS");
  browser_.navigate(browser_.first_page().id, fake_.origin() + "/skp");
  fake_.script("POST", "api/record", {Answer::envelope("made")});
  // The program gives up first at 1 s, as it would at 30 s on a page whose own bound were
  // longer; the page's bound of 500 ms ends before both the renewal and the program's deadline.
  h_.ctx.devtools.answer_deadline = 1s;
  h_.ctx.devtools.read_slice = 250ms;
  h_.ctx.request.write_timeout = 500ms;
  json body = {{"a", 1}};
  auto r = run_kinerja_request(h_.ctx, "POST", "/api/record", browser_.port(), &body);
  EXPECT_EQ(message_of(r), fail(kSlow));
  EXPECT_EQ(kind_of(r), FailureKind::ServiceDown);
  // Once the abandoned renewal has ended and everything waiting on it has run (a task later,
  // every promise reaction has), no request has been started.
  h_.ctx.devtools = DevtoolsLimits{};
  auto settled = cdp_evaluate(h_.ctx, browser_.port(),
                              "Promise.all(window.renewals).then(() => new Promise((r) => "
                              "setTimeout(() => r([window.renewals.length, "
                              "window.apiFetchesStarted]), 0)))");
  EXPECT_EQ(message_of(settled), json::array({1, 0}));
  EXPECT_TRUE(fake_.api_requests().empty());
}

TEST_F(RunnerInChromium, AReadIsRetriedOnOutagesAfterWaitsInTheirWindows) {
  fake_.script("GET", "api/skp",
               {Answer::json(503, {{"message", "down"}}), Answer::text(503, "down"),
                Answer::envelope({{"id", "skp-1"}})});
  EXPECT_EQ(run("GET", "/api/skp"), (json{{"id", "skp-1"}}));
  auto waits = h_.recorded_waits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_GE(waits[0], 600ms);
  EXPECT_LE(waits[0], 949ms);
  EXPECT_GE(waits[1], 1200ms);
  EXPECT_LE(waits[1], 1549ms);
  EXPECT_EQ(fake_.api_requests().size(), 3u);
}

TEST_F(RunnerInChromium, AWriteIsRetriedOnlyAfterTooManyRequests) {
  fake_.script("POST", "api/out", {Answer::json(503, {{"message", "down"}})});
  json body = {{"a", 1}};
  EXPECT_EQ(run("POST", "/api/out", &body), fail(kSlow));
  EXPECT_EQ(fake_.api_requests().size(), 1u);
  EXPECT_TRUE(h_.recorded_waits().empty());

  fake_.clear_requests();
  fake_.script("POST", "api/busy", {Answer::json(429, {{"message", "Too Many Attempts."}})});
  EXPECT_EQ(run("POST", "/api/busy", &body), fail(kBusy));
  EXPECT_EQ(fake_.api_requests().size(), 2u);
  auto waits = h_.recorded_waits();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_GE(waits[0], 600ms);
  EXPECT_LE(waits[0], 949ms);
}

TEST_F(RunnerInChromium, ReadsTheServicesAnswer) {
  struct Case {
    const char* name;
    Answer answer;
    Result<json> expected;
    FailureKind kind = FailureKind::Refused;  // of a failure
  };
  auto reply = [](int status, json body) { return Answer::json(status, body); };
  const std::string not_accepted =
      "BKN REJECT (200): Permintaan belum diterima server e-Kinerja BKN.";
  std::vector<Case> cases = {
      {"success true", reply(200, {{"success", true}, {"data", {{"id", 1}}}}), json{{"id", 1}}},
      {"success 1", reply(200, {{"success", 1}, {"data", "x"}}), json("x")},
      {"success \"1\"", reply(200, {{"success", "1"}, {"data", json::array({1})}}),
       json::array({1})},
      {"success without data", reply(201, {{"success", true}}), json(nullptr)},
      {"success false with a message",
       reply(200, {{"success", false}, {"message", "Periode sudah ada"}}),
       fail("BKN REJECT (200): Periode sudah ada")},
      {"success 0 without message or error", reply(200, {{"success", 0}}), fail(not_accepted)},
      {"success \"0\" with an error", reply(200, {{"success", "0"}, {"error", "Ditolak"}}),
       fail("BKN REJECT (200): Ditolak")},
      {"a message that is no text wins over an error",
       reply(200, {{"success", false}, {"message", 5}, {"error", "e"}}), fail(not_accepted)},
      {"success null", reply(200, {{"success", nullptr}}), fail(not_accepted)},
      {"success \"true\"", reply(200, {{"success", "true"}}), fail(not_accepted)},
      {"success as an object", reply(200, {{"success", json::object()}}), fail(not_accepted)},
      {"an object without success", reply(200, {{"data", 1}, {"x", 2}}),
       json{{"data", 1}, {"x", 2}}},
      {"a list", reply(200, json::array({1, 2})), json::array({1, 2})},
      {"a number", reply(200, 7), json(7)},
      {"a text body", Answer::text(200, "plain"), json("plain")},
      {"an empty body", Answer::text(200, ""), json("")},
      {"422 with a message", reply(422, {{"message", "Tanggal wajib diisi"}}),
       fail("Tanggal wajib diisi")},
      {"422 with only an error", reply(422, {{"error", "Format salah"}}), fail("Format salah")},
      {"422 whose message is a number", reply(422, {{"message", 5}, {"error", "e"}}),
       fail("Permintaan ditolak server e-Kinerja (kode 422).")},
      {"422 not JSON", Answer::text(422, "<html>"),
       fail("Permintaan ditolak server e-Kinerja (kode 422).")},
      {"401 from the service", reply(401, {{"message", "Unauthenticated."}}), fail(kExpired),
       FailureKind::SessionExpired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.script("GET", "api/answer", {c.answer});
    auto r = run_kinerja_request(h_.ctx, "GET", "/api/answer", browser_.port(), nullptr);
    EXPECT_EQ(message_of(r), c.expected);
    EXPECT_EQ(kind_of(r), c.expected ? std::nullopt : std::optional(c.kind));
  }
}

TEST_F(RunnerInChromium, APageThatIsNotSignedInGivesTheSessionMessageWithoutARequest) {
  for (auto state : {PageState::SignedOut, PageState::NoAdapter}) {
    fake_.set_page_state(state);
    browser_.navigate(browser_.first_page().id, fake_.origin() + "/skp");
    EXPECT_EQ(run("GET", "/api/__echo/x"), fail(kExpired));
  }
  EXPECT_TRUE(fake_.api_requests().empty());
}

TEST_F(RunnerInChromium, SendsThePagesCurrentTokenXsrfHeaderAndBodyOnlyWhenGiven) {
  fake_.queue_page_token("renewed-token");  // updateToken(45) takes it before the fetch
  json got = echo("GET", "read");
  json headers = got["headers"];
  EXPECT_EQ(got["method"], "GET");
  EXPECT_EQ(headers["authorization"], "Bearer renewed-token");
  EXPECT_EQ(headers["accept"], "application/json");
  EXPECT_EQ(headers["x-xsrf-token"], fakes::kDefaultXsrf);  // decoded from the cookie
  EXPECT_FALSE(headers.contains("content-type"));
  EXPECT_NE(headers.value("cookie", "").find(fakes::kPageSessionCookie), std::string::npos);

  json body = {{"nama", "Kegiatan é \"kutip\""}, {"n", 2}};
  got = echo("POST", "write", &body);
  EXPECT_EQ(got["method"], "POST");
  EXPECT_EQ(got["headers"]["authorization"], "Bearer renewed-token");
  EXPECT_EQ(got["headers"]["content-type"], "application/json");
  EXPECT_EQ(json::parse(got["body"].get<std::string>()), body);

  // The daily-activity delete passes an empty object: it is a body all the same.
  json empty = json::object();
  got = echo("DELETE", "daily", &empty);
  EXPECT_EQ(got["headers"]["content-type"], "application/json");
  EXPECT_EQ(got["body"], "{}");
}

TEST_F(RunnerInChromium, EncodedIdsArriveIntact) {
  const std::string id = "a/b?c d#é%";
  json got = echo("GET", encode_path_component(id) + "/tail?q=" + encode_path_component("x&y=z"));
  EXPECT_EQ(got["segments"], json::array({id, "tail"}));
  EXPECT_EQ(got["query"], "q=x%26y%3Dz");
}

TEST_F(RunnerInChromium, AWriteSlowerThanTheDevtoolsDeadlineIsNotSentAgainDirectly) {
  h_.ctx.devtools.answer_deadline = 1s;
  h_.ctx.devtools.read_slice = 250ms;
  fake_.accept_token("cached-token");
  cdp::token_cache_put(h_.ctx.tokens, browser_.port(), "cached-token", std::nullopt, std::nullopt);
  Answer slow = Answer::envelope("made");
  slow.delay = 3s;
  fake_.script("POST", "api/record", {slow});
  json body = {{"a", 1}};
  auto r = run_kinerja_request(h_.ctx, "POST", "/api/record", browser_.port(), &body);
  EXPECT_EQ(message_of(r), fail(kAnswerDeadline));
  EXPECT_EQ(kind_of(r), FailureKind::MaybeSent);
  // The page's own request, which may reach the fake after the program gave up on it (bounded).
  for (int i = 0; i < 500 && fake_.api_requests().empty(); ++i) std::this_thread::sleep_for(20ms);
  auto requests = fake_.api_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].cookie(fakes::kPageSessionCookie));  // the page's, not a direct one
}

// No browser on the account's port.
class RunnerWithoutBrowser : public ::testing::Test {
 protected:
  Result<json> run(std::string_view method, std::string_view path, const json* body = nullptr) {
    return message_of(run_kinerja_request(h_.ctx, method, path, port_, body));
  }
  void cache(const std::string& token) {
    cdp::token_cache_put(h_.ctx.tokens, port_, token, std::nullopt, std::nullopt);
  }

  FakeEkinerja fake_;
  CdpHarness h_{settings_for(fake_)};
  std::uint16_t port_ = fakes::unused_port();
};

TEST_F(RunnerWithoutBrowser, NoCachedTokenGivesTheDevtoolsMessageWithoutRetry) {
  // A token with 15 seconds left counts as none.
  cdp::token_cache_put(h_.ctx.tokens, port_, "expiring", h_.clock.unix_seconds() + 15,
                       std::nullopt);
  auto r = run_kinerja_request(h_.ctx, "GET", "/api/skp", port_, nullptr);
  EXPECT_EQ(message_of(r), fail(kBrowserNotOpen));
  EXPECT_EQ(kind_of(r), FailureKind::NotReached);
  EXPECT_TRUE(h_.recorded_waits().empty());
  EXPECT_TRUE(fake_.api_requests().empty());
}

TEST_F(RunnerWithoutBrowser, ACachedTokenSendsTheRequestDirectly) {
  fake_.accept_token("cached-token");
  cache("cached-token");
  json body = {{"x", "é"}};
  auto r = run("POST", "/api/__echo/" + encode_path_component("a/b c"), &body);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ((*r)["method"], "POST");
  EXPECT_EQ((*r)["segments"], json::array({"a/b c"}));
  json headers = (*r)["headers"];
  EXPECT_EQ(headers["authorization"], "Bearer cached-token");
  EXPECT_EQ(headers["accept"], "application/json");
  EXPECT_EQ(headers["content-type"], "application/json");
  EXPECT_FALSE(headers.contains("cookie"));
  EXPECT_FALSE(headers.contains("x-xsrf-token"));
  EXPECT_EQ(json::parse((*r)["body"].get<std::string>()), body);

  r = run("GET", "/api/__echo/read");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE((*r)["headers"].contains("content-type"));
  // A method that is no HTTP token goes out as GET.
  r = run("NOT VALID", "/api/__echo/odd");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ((*r)["method"], "GET");
}

TEST_F(RunnerWithoutBrowser, AWriteAnsweredOtherwiseThanByTheApiIsNotDone) {
  fake_.accept_token("cached-token");
  cache("cached-token");
  for (const auto& c : write_answer_cases()) {
    SCOPED_TRACE(c.name);
    fake_.clear_requests();
    fake_.script(c.method, "api/record/1", {c.answer});
    json body = json::object();
    auto r = run_kinerja_request(h_.ctx, c.method, "/api/record/1", port_, &body);
    EXPECT_EQ(message_of(r), c.expected);
    EXPECT_EQ(kind_of(r), c.kind);
    EXPECT_EQ(fake_.api_requests().size(), 1u);
  }
}

TEST_F(RunnerWithoutBrowser, DirectAnswersAreReadLikeThePages) {
  fake_.accept_token("cached-token");
  cache("cached-token");
  fake_.script("GET", "api/text", {Answer::text(200, "caf\xc3\xa9 \xff")});
  EXPECT_EQ(run("GET", "/api/text"), json("café \xef\xbf\xbd"));
  // The page cannot tell 1.0 from 1; the direct answer can, and 1.0 is no success.
  fake_.script("GET", "api/float",
               {Answer::text(200, R"({"success":1.0,"data":2})", "application/json")});
  EXPECT_EQ(run("GET", "/api/float"),
            fail("BKN REJECT (200): Permintaan belum diterima server e-Kinerja BKN."));
  fake_.script("GET", "api/flaky",
               {Answer::text(502, "bad gateway"), Answer::envelope(json{{"ok", 1}})});
  EXPECT_EQ(run("GET", "/api/flaky"), (json{{"ok", 1}}));
  EXPECT_EQ(h_.recorded_waits().size(), 1u);
  // Nested deeper than the program reads: an answer that cannot be read, not a crash when it is
  // copied, and not a retry (the service did answer).
  for (const char* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    fake_.clear_requests();
    fake_.script(
        method, "api/deep",
        {Answer::text(200, R"({"success":true,"data":)" + testing::nested_arrays(100000) + "}",
                      "application/json")});
    json body = json::object();
    auto r = run_kinerja_request(h_.ctx, method, "/api/deep", port_,
                                 std::string_view(method) == "GET" ? nullptr : &body);
    EXPECT_EQ(message_of(r), fail(kPageReadFailed));
    EXPECT_EQ(kind_of(r), FailureKind::MaybeSent);
    EXPECT_EQ(fake_.api_requests().size(), 1u);
  }
}

TEST_F(RunnerWithoutBrowser, ARefusedCachedTokenGivesTheSessionMessage) {
  cache("stale-token");
  auto r = run_kinerja_request(h_.ctx, "GET", "/api/skp", port_, nullptr);
  EXPECT_EQ(message_of(r), fail(kExpired));
  EXPECT_EQ(kind_of(r), FailureKind::SessionExpired);
  ASSERT_EQ(fake_.api_requests().size(), 1u);
  EXPECT_EQ(fake_.api_requests()[0].header("Authorization"), "Bearer stale-token");
}

}  // namespace
}  // namespace sembrani::cdp
