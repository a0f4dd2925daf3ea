// The DevTools exchange with a real headless Chromium: values, exceptions and each failure a
// real browser can be brought to.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "cdp/evaluate.h"
#include "cdp/harness.h"
#include "fakes/chromium.h"

namespace sembrani::cdp {
namespace {

using fakes::Chromium;
using test::CdpHarness;
using test::kind_of;
using test::message_of;
using namespace std::chrono_literals;

// Two plain pages on one port: /skp stands for the service's page, /login for the sign-in page
// (reached as "localhost", which the settings below call the sign-in host). A page script tells
// the test where it stands by fetching /signal?<name>.
class PageServer {
 public:
  PageServer() {
    server_.Get("/skp", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>skp</title><div id=app></div>", "text/html");
    });
    server_.Get("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>login</title>", "text/html");
    });
    server_.Get("/signal", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        signals_.insert(req.target.substr(req.target.find('?') + 1));
      }
      signalled_.notify_all();
      res.set_content("", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string sign_in_url() const { return "http://localhost:" + std::to_string(port_) + "/login"; }
  std::string sign_in_host() const { return "localhost:" + std::to_string(port_); }

  // True once a page has fetched /signal?<name>; false when it has not within the limit.
  bool wait_for_signal(const std::string& name, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return signalled_.wait_for(lock, limit, [&] { return signals_.contains(name); });
  }

 private:
  std::mutex mu_;
  std::condition_variable signalled_;
  std::set<std::string> signals_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class CdpEvaluateChromium : public ::testing::Test {
 protected:
  BuiltinSettings settings() {
    auto s = testing::test_settings();
    s.ekinerja_origin = pages_.origin();
    s.sso_host = pages_.sign_in_host();
    return s;
  }

  PageServer pages_;
  CdpHarness h_{settings()};
  Chromium browser_{pages_.origin() + "/skp"};
};

TEST_F(CdpEvaluateChromium, GivesTheAwaitedValueOrTheExceptionText) {
  struct Case {
    const char* expression;
    Result<json> expected;
  };
  std::vector<Case> cases = {
      {"({a: 1, b: [true, 'é', null]})", json{{"a", 1}, {"b", {true, "é", nullptr}}}},
      {"new Promise(r => setTimeout(() => r(document.title), 10))", json("skp")},
      {"undefined", json(nullptr)},
      {"throw 'plain text'", fail("Uncaught")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(message_of(cdp_evaluate(h_.ctx, browser_.port(), c.expression)), c.expected);
  }
  for (const char* expression : {"throw new Error('boom')", "Promise.reject(new Error('boom'))"}) {
    SCOPED_TRACE(expression);
    auto r = cdp_evaluate(h_.ctx, browser_.port(), expression);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message.starts_with("Error: boom")) << r.error().message;
  }
}

TEST_F(CdpEvaluateChromium, TellsWhereTheUserIsWhenNoServicePageIsOpen) {
  std::string id = browser_.first_page().id;
  browser_.navigate(id, pages_.sign_in_url());
  EXPECT_EQ(message_of(cdp_evaluate(h_.ctx, browser_.port(), "1")), fail(kStillOnSignIn));
  browser_.navigate(id, "about:blank");
  EXPECT_EQ(message_of(cdp_evaluate(h_.ctx, browser_.port(), "1")), fail(kNoEkinerjaPage));
  browser_.navigate(id, pages_.origin() + "/skp");
  EXPECT_EQ(message_of(cdp_evaluate(h_.ctx, browser_.port(), "2")), json(2));
}

TEST_F(CdpEvaluateChromium, BrowserNotRunning) {
  std::uint16_t port = browser_.port();
  browser_.stop();
  EXPECT_EQ(message_of(cdp_evaluate(h_.ctx, port, "1")), fail(kBrowserNotOpen));
}

TEST_F(CdpEvaluateChromium, TabClosedWhileTheAnswerIsAwaited) {
  std::string id = browser_.first_page().id;
  browser_.open("about:blank");  // the browser stays up when the service's tab goes
  auto pending = std::async(std::launch::async, [&] {
    return cdp_evaluate(h_.ctx, browser_.port(),
                        "fetch('/signal?awaiting'), new Promise(() => {})");
  });
  // The expression runs: the answer is being awaited when the tab goes.
  ASSERT_TRUE(pages_.wait_for_signal("awaiting", 20s));
  browser_.close(id);
  auto r = pending.get();
  EXPECT_EQ(message_of(r), fail(kTabClosed));
  EXPECT_EQ(kind_of(r), FailureKind::MaybeSent);
}

TEST_F(CdpEvaluateChromium, DevtoolsErrorWhenThePageGoesAwayDuringTheAwait) {
  auto r = cdp_evaluate(h_.ctx, browser_.port(),
                        "setTimeout(() => location.reload(), 100), new Promise(() => {})");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message.starts_with("Kendala Chrome: {\"code\":")) << r.error().message;
  // The page went away after it had begun the expression.
  EXPECT_EQ(r.error().kind, FailureKind::MaybeSent);
}

TEST_F(CdpEvaluateChromium, DeadlineWhenThePageNeverAnswers) {
  h_.ctx.devtools.answer_deadline = 1s;
  h_.ctx.devtools.read_slice = 250ms;
  EXPECT_EQ(message_of(cdp_evaluate(h_.ctx, browser_.port(), "new Promise(() => {})")),
            fail(kAnswerDeadline));
  // The abandoned evaluation leaves the tab usable for the next call.
  EXPECT_EQ(message_of(cdp_evaluate(h_.ctx, browser_.port(), "40 + 2")), json(42));
}

}  // namespace
}  // namespace sembrani::cdp
