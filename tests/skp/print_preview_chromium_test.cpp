// The sandboxed delivery of a print page in real headless Chromium: a page of e-Kinerja's that
// holds a script calling the local API reaches nothing of it. Every route of the program's table
// counts what arrives, so a request that got through would show.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/routes.h"
#include "fakes/chromium.h"
#include "skp/print_pages.h"
#include "support/test_app.h"

namespace sembrani {
namespace {

// What the hostile page tries, with the local server's origin filled in; it writes what came of
// each attempt into its title.
constexpr const char* kHostileScript = R"JS(<script>
(async () => {
  const local = 'LOCAL';
  const out = { origin: self.origin, bar: !!document.querySelector('.sb-print-bar') };
  const attempt = async (name, url, init) => {
    try { await fetch(url, init); out[name] = 'sent'; } catch (e) { out[name] = 'blocked'; }
  };
  await attempt('post', local + '/api/accounts', { method: 'POST',
      headers: { 'Content-Type': 'application/json' }, body: '{"label": "Penyusup"}' });
  await attempt('get', local + '/api/status');
  await attempt('noCors', local + '/api/skp-list', { mode: 'no-cors' });
  out.xhr = await new Promise((done) => {
    const x = new XMLHttpRequest();
    x.onload = () => done('sent');
    x.onerror = () => done('blocked');
    try { x.open('GET', local + '/api/status'); x.send(); } catch (e) { done('blocked'); }
  });
  await new Promise((done) => {
    const img = new Image();
    img.onload = img.onerror = done;
    img.src = local + '/api/summary?skpId=x';
  });
  document.title = 'done:' + JSON.stringify(out);
})();
</script>)JS";

TEST(PrintPreviewChromium, APageScriptCallingTheLocalApiReachesNothing) {
  auto hits = std::make_shared<Guarded<std::vector<std::string>>>();
  auto counted = [hits](app::AppState& state) {
    std::vector<http::Route> routes = app::route_table(state);
    for (auto& route : routes) {
      route.handler = [hits, inner = route.handler](const http::Request& r) {
        hits->with([&](std::vector<std::string>& h) { h.push_back(r.method + " " + r.path); });
        return inner(r);
      };
    }
    return routes;
  };
  testing::TestApp app(testing::test_settings(), Clock{}, real_sleeper(), counted);
  const std::string local = "http://127.0.0.1:" + std::to_string(app.port());

  std::string script = kHostileScript;
  script.replace(script.find("LOCAL"), 5, local);
  std::string page = skp::print_page_wrapper(
      "<html><head><title>Cetak</title></head><body><p>SKP</p>" + script + "</body></html>",
      "Cetak", "https://kinerja.bkn.go.id");
  auto id = skp::keep_print_preview(app.state().print_previews, app.state().clock, page,
                                    "https://kinerja.bkn.go.id");
  ASSERT_TRUE(id);

  fakes::Chromium browser;
  auto tab = browser.open(local + skp::kPreviewPath + "?id=" + *id);
  json outcome;
  for (int i = 0; i < 300 && outcome.is_null(); ++i) {
    json r = browser.call(tab.id, "Runtime.evaluate",
                          {{"expression", "document.title"}, {"returnByValue", true}});
    std::string title = r["result"].value("value", "");
    if (title.starts_with("done:"))
      outcome = json::parse(title.substr(5));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(outcome.is_null()) << "the page's script did not finish";

  // The script ran (so a working fetch would have been tried), in an opaque origin, and every
  // attempt failed in the browser.
  EXPECT_EQ(outcome["origin"], "null");
  EXPECT_EQ(outcome["bar"], true);
  for (const char* attempt : {"post", "get", "noCors", "xhr"})
    EXPECT_EQ(outcome[attempt], "blocked") << attempt;
  hits->with([&](std::vector<std::string>& h) {
    EXPECT_EQ(h, (std::vector<std::string>{"GET /api/print/preview"}));
  });
}

}  // namespace
}  // namespace sembrani
