// The connection status without a page: the cached token's shape, the unreachable shape, and
// whether a browser is installed.
#include <gtest/gtest.h>

#include <string>

#include "cdp/harness.h"
#include "cdp/status.h"
#include "cdp/token_cache.h"
#include "fakes/chromium.h"

namespace sembrani::cdp {
namespace {

TEST(CdpStatus, WithoutAPageTheCachedTokenDecides) {
  test::CdpHarness h;
  const std::int64_t port = fakes::unused_port();
  const std::int64_t now = h.clock.unix_seconds();

  json s = cdp_status(h.ctx, port);
  EXPECT_EQ(s["connected"], false);
  EXPECT_EQ(s["mode"], "cdp");
  EXPECT_TRUE(s["tokenInfo"].is_null());
  EXPECT_TRUE(s["lastError"].is_string());
  EXPECT_FALSE(s.contains("bgRefreshExpIso"));
  EXPECT_EQ(s["dedicatedPort"], port);
  EXPECT_EQ(s["origin"], h.settings.ekinerja_origin);

  token_cache_put(h.ctx.tokens, port, "t", std::nullopt, std::nullopt);
  s = cdp_status(h.ctx, port);
  EXPECT_EQ(s["mode"], "token");
  EXPECT_EQ(s["tokenInfo"], (json{{"authenticated", true}, {"exp", nullptr}, {"expIso", nullptr}}));
  EXPECT_TRUE(s["bgRefreshExpIso"].is_null());
  EXPECT_TRUE(s["lastError"].is_null());

  // Ten seconds from expiry counts as no token.
  token_cache_put(h.ctx.tokens, port, "t", now + 10, now + 1000);
  s = cdp_status(h.ctx, port);
  EXPECT_EQ(s["connected"], false);
  EXPECT_EQ(s["mode"], "cdp");
}

TEST(CdpStatus, SaysWhetherABrowserIsInstalled) {
  test::CdpHarness h;
  const std::int64_t port = fakes::unused_port();
  h.ctx.environment = platform::Environment::fixed({{"PATH", "/nonexistent-for-this-test"}});
  token_cache_put(h.ctx.tokens, port, "t", std::nullopt, std::nullopt);
  EXPECT_EQ(cdp_status(h.ctx, port)["hasBrowserBinary"], false);  // token shape
  token_cache_remove(h.ctx.tokens, port);
  EXPECT_EQ(cdp_status(h.ctx, port)["hasBrowserBinary"], false);  // unreachable shape

  auto s = testing::test_settings();
  s.browser_path = fakes::kChromiumPath;
  test::CdpHarness with_browser(s);
  EXPECT_EQ(cdp_status(with_browser.ctx, port)["hasBrowserBinary"], true);
}

}  // namespace
}  // namespace sembrani::cdp
