// The fake's page in a real headless Chromium, without DevTools: the page runs a probe script
// that does what the program's page scripts do (reach the adapter, renew, read the cookie, call
// the API) and writes what it saw into the document, which --dump-dom prints.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "fakes/chromium.h"
#include "fakes/ekinerja_fake.h"
#include "fakes/fake_tokens.h"
#include "support/child_process.h"
#include "support/test_app.h"

namespace sembrani::fakes {
namespace {

constexpr const char* kProbe = R"JS(
(async () => {
  const out = {};
  const adapter = () =>
      document.getElementById('app')?.__vue_app__?.config?.globalProperties?.$keycloak;
  try {
    const kc = adapter();
    out.adapter = kc !== undefined;
    out.authenticated = kc ? kc.authenticated : null;
    if (kc && kc.authenticated) {
      out.username = kc.tokenParsed?.preferred_username ?? null;
      out.exp = kc.tokenParsed?.exp ?? null;
      out.refreshExp = kc.refreshTokenParsed?.exp ?? null;
      out.refreshed = await kc.updateToken(45);
      out.token = kc.token;
      const m = document.cookie.match(/XSRF-TOKEN=([^;]+)/);
      out.cookie = m ? m[1] : null;
      const send = (xsrf) => fetch('/api/__echo/probe', {
        method: 'POST',
        credentials: 'include',
        headers: {'Authorization': 'Bearer ' + kc.token, 'Accept': 'application/json',
                  'Content-Type': 'application/json', 'X-XSRF-TOKEN': xsrf},
        body: '{"a":1}',
      }).then((r) => r.status);
      out.decodedStatus = await send(decodeURIComponent(m[1]));
      out.rawStatus = await send(m[1]);
      // Switched on the server: the open page sees it without a reload.
      await fetch('/__fake/control', {method: 'POST', body: '{"state": "signed-out"}'});
      out.afterSignOut = adapter()?.authenticated ?? null;
    }
  } catch (e) {
    out.error = String(e);
  }
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
)JS";

std::string unescape_html(std::string text) {
  for (auto [from, to] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += 1)
      text.replace(at, std::string_view(from).size(), to);
  }
  return text;
}

// Loads the page in a fresh browser and gives what the probe wrote.
nlohmann::json probe_page(const FakeEkinerja& fake) {
  testing::TempDir dir;
  std::vector<std::string> argv = chromium_args(dir.path() / "profile");
  argv.push_back("--virtual-time-budget=10000");
  argv.push_back("--dump-dom");
  argv.push_back(fake.origin() + "/skp");
  testing::ChildProcess browser(argv, {{"HOME", dir.path().string()}});
  std::string dom = browser.read_rest(std::chrono::seconds(60));
  browser.stop();
  constexpr std::string_view kOpen = "<pre id=\"probe\">";
  auto start = dom.find(kOpen);
  if (start == std::string::npos) return {{"error", "no probe output: " + browser.stderr_text()}};
  start += kOpen.size();
  auto end = dom.find("</pre>", start);
  return nlohmann::json::parse(unescape_html(dom.substr(start, end - start)), nullptr, false);
}

class FakePageInChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kChromiumPath)) GTEST_SKIP() << "no " << kChromiumPath;
    fake_.set_page_script(kProbe);
  }
  FakeEkinerja fake_;
};

TEST_F(FakePageInChromium, SignedInPageRenewsSendsTheDecodedXsrfAndFollowsStateLive) {
  std::string first = fake_.page_token();
  std::string next = make_access_token(kFakeUsername, unix_now() + 300);
  fake_.queue_page_token(next);

  auto seen = probe_page(fake_);
  ASSERT_FALSE(seen.contains("error")) << seen.dump();
  EXPECT_EQ(seen["adapter"], true);
  EXPECT_EQ(seen["authenticated"], true);
  EXPECT_EQ(seen["username"], kFakeUsername);
  EXPECT_EQ(seen["exp"], jwt_claims(first).value()["exp"]);
  EXPECT_EQ(seen["refreshExp"], jwt_claims(fake_.page_refresh_token()).value()["exp"]);
  EXPECT_EQ(seen["refreshed"], true);
  EXPECT_EQ(seen["token"], next);
  EXPECT_EQ(seen["cookie"], percent_encode(kDefaultXsrf));
  EXPECT_EQ(seen["decodedStatus"], 200);
  EXPECT_EQ(seen["rawStatus"], 419);
  EXPECT_EQ(seen["afterSignOut"], false);

  auto api = fake_.api_requests();
  ASSERT_GE(api.size(), 1u);
  EXPECT_EQ(api[0].header("Authorization"), "Bearer " + next);
  EXPECT_EQ(api[0].header("X-XSRF-TOKEN"), kDefaultXsrf);
  EXPECT_TRUE(api[0].cookie(kPageSessionCookie).has_value());
  EXPECT_EQ(api[0].body, R"({"a":1})");
}

TEST_F(FakePageInChromium, SignedOutAndAdapterlessPagesShowNoSignIn) {
  struct Case {
    PageState state;
    bool adapter;
  };
  for (const auto& c : {Case{PageState::SignedOut, true}, Case{PageState::NoAdapter, false}}) {
    fake_.set_page_state(c.state);
    auto seen = probe_page(fake_);
    ASSERT_FALSE(seen.contains("error")) << seen.dump();
    EXPECT_EQ(seen["adapter"], c.adapter);
    EXPECT_NE(seen["authenticated"], true);
  }
  EXPECT_TRUE(fake_.api_requests().empty());
}

}  // namespace
}  // namespace sembrani::fakes
