// The DevTools exchange against a scripted DevTools endpoint: target choice, what is sent, and
// every message an odd or failing browser leads to.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cdp/evaluate.h"
#include "cdp/harness.h"
#include "fakes/chromium.h"
#include "fakes/devtools_fake.h"
#include "support/helpers.h"
#include "support/test_child.h"

namespace sembrani::cdp {
namespace {

using fakes::DevtoolsStep;
using fakes::FakeDevtools;
using fakes::Handshake;
using test::CdpHarness;
using test::kind_of;
using test::message_of;
using namespace std::chrono_literals;

constexpr const char* kOrigin = "https://kinerja.test.invalid";  // test_settings()

// The target's id, taken from the path the client opened its WebSocket on.
std::string opened_target(const FakeDevtools& fake) {
  for (const auto& r : fake.requests())
    if (r.header("Upgrade")) return r.target.substr(r.target.rfind('/') + 1);
  return "";
}

TEST(CdpEvaluateTargets, ChoosesTheFirstDebuggablePageOnTheServiceOrigin) {
  struct Case {
    const char* name;
    std::string remote_origin;  // empty: none applied
    json list;                  // "WS" stands for a debuggable URL of the fake
    std::string chosen;         // target id, or empty when `message` is expected
    std::string message;
  };
  auto page = [](std::string id, std::string url, bool ws = true) {
    json t = {{"id", id}, {"type", "page"}, {"url", url}};
    if (ws) t["webSocketDebuggerUrl"] = "WS";
    return t;
  };
  auto typed = [](std::string id, std::string type, std::string url) {
    return json{{"id", id}, {"type", type}, {"url", url}, {"webSocketDebuggerUrl", "WS"}};
  };
  std::vector<Case> cases = {
      {"built-in origin while a remote origin is applied", "https://baru.test.invalid",
       json::array({page("a", std::string(kOrigin) + "/skp")}), "a", ""},
      {"remote origin", "https://baru.test.invalid",
       json::array({page("b", "https://baru.test.invalid/skp")}), "b", ""},
      {"a page without WebSocket URL is passed over", "",
       json::array({page("x", std::string(kOrigin) + "/skp", false),
                    page("y", std::string(kOrigin) + "/skp")}),
       "y", ""},
      {"first of two matching pages", "",
       json::array({page("first", std::string(kOrigin) + "/a"),
                    page("second", std::string(kOrigin) + "/b")}),
       "first", ""},
      {"non-objects and other types are skipped", "",
       json::array({"text", nullptr, 5, typed("sw", "service_worker", std::string(kOrigin) + "/"),
                    typed("fr", "iframe", std::string(kOrigin) + "/"),
                    typed("P", "Page", std::string(kOrigin) + "/"),
                    page("ok", std::string(kOrigin) + "/skp")}),
       "ok", ""},
      {"the origin alone", "", json::array({page("o", kOrigin)}), "o", ""},
      {"origin then a query", "", json::array({page("q", std::string(kOrigin) + "?a=1")}), "q", ""},
      {"origin then a fragment", "", json::array({page("f", std::string(kOrigin) + "#x")}), "f",
       ""},
      {"only other types on the origin", "",
       json::array({typed("sw", "service_worker", std::string(kOrigin) + "/"),
                    typed("w", "worker", std::string(kOrigin) + "/")}),
       "", kNoEkinerjaPage},
      {"a look-alike host", "",
       json::array({page("evil", std::string(kOrigin) + ".evil.example/skp")}), "",
       kNoEkinerjaPage},
      {"a look-alike with user information", "",
       json::array({page("evil", std::string(kOrigin) + "@evil.example/skp")}), "",
       kNoEkinerjaPage},
      {"a look-alike port", "", json::array({page("evil", std::string(kOrigin) + ":8443/skp")}), "",
       kNoEkinerjaPage},
      {"a url that is not a text", "",
       json::array({json{{"type", "page"}, {"url", 5}, {"webSocketDebuggerUrl", "WS"}}}), "",
       kNoEkinerjaPage},
      {"the sign-in page", "", json::array({page("sso", "https://sso.test.invalid/auth/realms/x")}),
       "", kStillOnSignIn},
      {"the portal page", "", json::array({page("p", "https://portal.test.invalid/login")}), "",
       kStillOnSignIn},
      {"the service's page without WebSocket URL, then a sign-in page", "",
       json::array({page("x", std::string(kOrigin) + "/skp", false),
                    page("sso", "https://sso.test.invalid/")}),
       "", kStillOnSignIn},
      {"a sign-in worker is no sign-in page", "",
       json::array({typed("sw", "service_worker", "https://sso.test.invalid/sw.js")}), "",
       kNoEkinerjaPage},
      {"an empty list", "", json::array(), "", kNoEkinerjaPage},
      {"unrelated pages", "",
       json::array({page("n", "chrome://newtab/"), page("b", "about:blank")}), "", kNoEkinerjaPage},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevtools fake;
    for (auto& t : c.list)
      if (t.is_object() && t.value("webSocketDebuggerUrl", json()) == "WS")
        t["webSocketDebuggerUrl"] = fake.ws_url(t.value("id", ""));
    fake.set_list(c.list);
    fake.script({{DevtoolsStep::value("fine")}});
    CdpHarness h;
    if (!c.remote_origin.empty())
      h.remote.overrides.with([&](OriginOverrides& o) { o.base_origin = c.remote_origin; });
    auto r = cdp_evaluate(h.ctx, fake.port(), "1");
    if (c.chosen.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.message);
      EXPECT_EQ(r.error().kind, FailureKind::NotReached);
      EXPECT_EQ(fake.websocket_connections(), 0);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(*r, "fine");
      EXPECT_EQ(opened_target(fake), c.chosen);
    }
  }
}

TEST(CdpEvaluateTargets, ConnectsOnlyToTheAccountsOwnBrowser) {
  FakeDevtools fake;
  std::string port = std::to_string(fake.port());
  std::string other = std::to_string(fakes::unused_port());
  struct Case {
    std::string ws_url;
    bool reached;
  };
  std::vector<Case> cases = {
      {"ws://127.0.0.1:" + port + "/devtools/page/1", true},
      {"ws://localhost:" + port + "/devtools/page/1", true},
      {"ws://evil.example:" + port + "/devtools/page/1", false},
      {"ws://127.0.0.2:" + port + "/devtools/page/1", false},
      {"ws://127.0.0.1:" + other + "/devtools/page/1", false},
      {"ws://127.0.0.1/devtools/page/1", false},
      {"wss://127.0.0.1:" + port + "/devtools/page/1", false},
      {"http://127.0.0.1:" + port + "/devtools/page/1", false},
      {"ws://user@evil.example:" + port + "/devtools/page/1", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ws_url);
    fake.set_list(json::array({{{"type", "page"},
                                {"url", std::string(kOrigin) + "/skp"},
                                {"webSocketDebuggerUrl", c.ws_url}}}));
    int before = fake.websocket_connections();
    CdpHarness h;
    auto r = cdp_evaluate(h.ctx, fake.port(), "1");
    if (c.reached) {
      EXPECT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(fake.websocket_connections(), before + 1);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, kConnectFailed);
      EXPECT_EQ(r.error().kind, FailureKind::NotReached);
      EXPECT_EQ(fake.websocket_connections(), before);
    }
  }
}

TEST(CdpEvaluateExchange, SendsOneEvaluateMessageWithoutOriginAndClosesAfterTheAnswer) {
  FakeDevtools fake;
  fake.set_page(std::string(kOrigin) + "/skp");
  fake.script({{DevtoolsStep::value(3)}});
  CdpHarness h;
  auto r = cdp_evaluate(h.ctx, fake.port(), "1 + \"x\" // é");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, 3);

  ASSERT_EQ(fake.messages().size(), 1u);
  EXPECT_EQ(fake.messages()[0],
            R"({"id":1,"method":"Runtime.evaluate","params":{"awaitPromise":true,)"
            R"("expression":"1 + \"x\" // é","returnByValue":true}})");
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/json/list");
  const auto& upgrade = requests[1];
  EXPECT_EQ(upgrade.target, "/devtools/page/page-1");
  EXPECT_EQ(upgrade.header("Host"), "127.0.0.1:" + std::to_string(fake.port()));
  EXPECT_EQ(upgrade.header("Sec-WebSocket-Version"), "13");
  EXPECT_TRUE(upgrade.header("Sec-WebSocket-Key"));
  EXPECT_FALSE(upgrade.header("Origin"));
  EXPECT_FALSE(upgrade.header("Sec-WebSocket-Protocol"));
  EXPECT_FALSE(upgrade.header("Sec-WebSocket-Extensions"));
  // The fake records the close frame once it has answered it, which may be just after the call.
  for (int i = 0; i < 100 && fake.client_close_codes().empty(); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fake.client_close_codes(), std::vector<int>{0});
}

// Everything after the send may come after the page ran the expression: every failure here is
// MaybeSent.
TEST(CdpEvaluateExchange, AnswersAndFailuresOfTheBrowser) {
  struct Case {
    const char* name;
    std::vector<DevtoolsStep> steps;
    Result<json> expected;
  };
  auto exception = [](json details) {
    return DevtoolsStep::answer(
        {{"result", {{"type", "object"}}}, {"exceptionDetails", std::move(details)}});
  };
  std::vector<Case> cases = {
      {"events, other ids and other frames before the answer",
       {DevtoolsStep::text(R"({"method":"Runtime.consoleAPICalled","params":{}})"),
        DevtoolsStep::answer({{"result", {{"value", "not mine"}}}}, 2),
        DevtoolsStep::text(R"({"id":"1","result":{"result":{"value":"text id"}}})"),
        DevtoolsStep::text(R"({"id":1.0,"result":{"result":{"value":"float id"}}})"),
        DevtoolsStep::text("not json"), DevtoolsStep::text("[1]"), DevtoolsStep::binary("{}"),
        DevtoolsStep::ping(), DevtoolsStep::value({{"a", 1}})},
       json{{"a", 1}}},
      {"an expression without value",
       {DevtoolsStep::answer({{"result", {{"type", "undefined"}}}})},
       json(nullptr)},
      {"an answer without result", {DevtoolsStep::text(R"({"id":1})")}, json(nullptr)},
      {"a DevTools error wins over a result",
       {DevtoolsStep::text(
           R"({"id":1,"error":{"code":-32000,"message":"Cannot find context"},"result":{}})")},
       fail(R"(Kendala Chrome: {"code":-32000,"message":"Cannot find context"})")},
      {"an error that is null",
       {DevtoolsStep::text(R"({"id":1,"error":null})")},
       fail("Kendala Chrome: null")},
      {"an exception's description",
       {exception({{"text", "Uncaught"}, {"exception", {{"description", "Error: boom"}}}})},
       fail("Error: boom")},
      {"an exception's text without description",
       {exception({{"text", "Uncaught"}})},
       fail("Uncaught")},
      {"an empty description",
       {exception({{"text", "Uncaught"}, {"exception", {{"description", ""}}}})},
       fail("")},
      {"a description that is not a text",
       {exception({{"text", "Uncaught"}, {"exception", {{"description", 5}}}})},
       fail(kPageReadFailed)},
      {"a text that is not a text", {exception({{"text", false}})}, fail(kPageReadFailed)},
      {"details that are not an object", {exception("boom")}, fail(kPageReadFailed)},
      {"details that are null", {exception(nullptr)}, fail(kPageReadFailed)},
      {"a close frame before the answer", {DevtoolsStep::close()}, fail(kTabClosed)},
      {"an event, then a close frame",
       {DevtoolsStep::text(R"({"method":"Inspector.detached"})"), DevtoolsStep::close()},
       fail(kTabClosed)},
      {"the connection ended without a close frame", {DevtoolsStep::drop()}, fail(kTabClosed)},
      {"the connection reset", {DevtoolsStep::reset()}, fail(kConnectionBroken)},
      {"a text frame that is not UTF-8",
       {DevtoolsStep::text("{\"id\":1,\"x\":\"\xff\"}")},
       fail(kConnectionBroken)},
      // Read as a tree, its copy would overflow the stack; waiting on would end at the deadline.
      {"a message nested 100,000 deep",
       {DevtoolsStep::text(R"({"id":1,"result":{"result":{"type":"object","value":)" +
                           testing::nested_arrays(100000) + "}}}"),
        DevtoolsStep::silence()},
       fail(kPageReadFailed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevtools fake;
    fake.set_page(std::string(kOrigin) + "/skp");
    fake.script({c.steps});
    CdpHarness h;
    auto r = cdp_evaluate(h.ctx, fake.port(), "x");
    EXPECT_EQ(message_of(r), c.expected);
    EXPECT_EQ(kind_of(r), c.expected ? std::nullopt : std::optional(FailureKind::MaybeSent));
  }
}

TEST(CdpEvaluateExchange, FailuresBeforeTheSend) {
  CdpHarness h;
  // Nothing listens on the port.
  auto closed = cdp_evaluate(h.ctx, fakes::unused_port(), "1");
  EXPECT_EQ(message_of(closed), fail(kBrowserNotOpen));
  EXPECT_EQ(kind_of(closed), FailureKind::NotReached);

  struct Case {
    const char* name;
    std::string list_body;
    Handshake handshake;
    std::string message_prefix;
  };
  std::vector<Case> cases = {
      {"a list that is not JSON", "<html>", Handshake::Accept, "error decoding response body"},
      {"a list that is an object", "{}", Handshake::Accept, "error decoding response body"},
      {"a list with trailing text", "[] x", Handshake::Accept, "error decoding response body"},
      {"a refused handshake", "PAGE", Handshake::Refuse, kConnectFailed},
      {"a handshake never answered", "PAGE", Handshake::Stall, kConnectFailed},
  };
  h.ctx.devtools.handshake_timeout = 300ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevtools fake;
    if (c.list_body == "PAGE")
      fake.set_page(std::string(kOrigin) + "/skp");
    else
      fake.set_list_body(c.list_body);
    fake.set_handshake(c.handshake);
    auto r = cdp_evaluate(h.ctx, fake.port(), "1");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message.starts_with(c.message_prefix)) << r.error().message;
    EXPECT_EQ(r.error().kind, FailureKind::NotReached);
  }
}

// An event is not the answer: silence after it ends the call at the deadline, read in slices
// shorter than it.
TEST(CdpEvaluateExchange, SilenceAfterAnEventEndsAtTheDeadline) {
  FakeDevtools fake;
  fake.set_page(std::string(kOrigin) + "/skp");
  fake.script({{DevtoolsStep::text(R"({"method":"Runtime.executionContextCreated"})"),
                DevtoolsStep::silence()}});
  CdpHarness h;
  h.ctx.devtools.answer_deadline = 700ms;
  h.ctx.devtools.read_slice = 300ms;
  auto r = cdp_evaluate(h.ctx, fake.port(), "new Promise(() => {})");
  EXPECT_EQ(message_of(r), fail(kAnswerDeadline));
  EXPECT_EQ(kind_of(r), FailureKind::MaybeSent);
}

// With every proxy variable pointing at a closed port (set in a child process: setenv while other
// threads run is undefined behaviour), the browser on loopback is still reached.
TEST(CdpEvaluateExchange, TheListAndTheWebSocketNeverGoThroughAProxy) {
  if (!testing::in_test_child()) {
    auto child = testing::rerun_in_child(testing::closed_proxy_environment());
    EXPECT_EQ(child.exit_code, 0) << child.output;
    return;
  }
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    FakeDevtools fake;
    std::string ws =
        "ws://" + std::string(host) + ":" + std::to_string(fake.port()) + "/devtools/page/1";
    fake.set_list(json::array({{{"type", "page"},
                                {"url", std::string(kOrigin) + "/skp"},
                                {"webSocketDebuggerUrl", ws}}}));
    fake.script({{DevtoolsStep::value(5)}});
    CdpHarness h;
    auto r = cdp_evaluate(h.ctx, fake.port(), "5");
    EXPECT_EQ(message_of(r), json(5));
    EXPECT_EQ(fake.websocket_connections(), 1);
  }
}

// The program's own bounds, the ones every context starts with (the call above shows how they
// act): a silent browser is given up 30 to 35 seconds after the send.
TEST(CdpEvaluateExchange, TheProgramsOwnBounds) {
  struct Case {
    const char* name;
    std::chrono::milliseconds value;
    std::chrono::milliseconds expected;
  };
  const DevtoolsLimits devtools;
  const RequestLimits request;
  std::vector<Case> cases = {
      {"target list", devtools.list_timeout, 2s},
      {"connect and handshake, send, close", devtools.handshake_timeout, 5s},
      {"answer deadline after the send", devtools.answer_deadline, 30s},
      {"read slice between deadline checks", devtools.read_slice, 5s},
      {"the page's bound on a read", request.read_timeout, 20s},
      {"the page's bound on a write", request.write_timeout, 28s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value, c.expected);
  }
  // The page gives up on a request, its renewal included, before the program does.
  EXPECT_LT(request.write_timeout, devtools.answer_deadline);
  // The program's context carries them unchanged.
  testing::TestApp app(testing::test_settings());
  EXPECT_EQ(app.state().cdp.devtools, devtools);
  EXPECT_EQ(app.state().cdp.request, request);
}

// The wait is measured on the clock it waits on: an injected monotonic clock that stands still
// (or jumps) neither holds the call past its bounds nor ends it early.
TEST(CdpEvaluateExchange, TheWaitIsMeasuredOnTheClockItWaitsOn) {
  FakeDevtools fake;
  fake.set_page(std::string(kOrigin) + "/skp");
  fake.script({{DevtoolsStep::silence()}});
  CdpHarness h;
  h.ctx.devtools.answer_deadline = 300ms;
  h.ctx.devtools.read_slice = 100ms;
  std::atomic<int> readings{0};
  const MonoTime frozen = std::chrono::steady_clock::now();
  // Stands still; only after many readings does it move on, so that a wait that consulted it
  // would still end (with its readings counted) instead of hanging the suite.
  h.clock.mono = [&] { return ++readings < 50 ? frozen : frozen + 1h; };
  auto r = cdp_evaluate(h.ctx, fake.port(), "new Promise(() => {})");
  EXPECT_EQ(message_of(r), fail(kAnswerDeadline));
  EXPECT_EQ(readings.load(), 0);
}

}  // namespace
}  // namespace sembrani::cdp
