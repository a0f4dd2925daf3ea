// What every route of the read road and its single writes shares: without an account they
// answer 500 with the account service's message and send nothing; empty query parts go out as
// empty path parts and the service's refusal comes back as a 502.
#include <gtest/gtest.h>

#include "support/ekinerja_app.h"

namespace sembrani {
namespace {

using testing::EkinerjaApp;

TEST(FeatureRoutes, WithoutAnAccountAnswer500AndSendNothing) {
  struct Case {
    const char* method;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"GET", "/api/skp-list"},     {"GET", "/api/summary?skpId=skp-2026"},
      {"GET", "/api/rencana-aksi"}, {"POST", "/api/rencana-aksi"},
      {"PUT", "/api/rencana-aksi"}, {"DELETE", "/api/rencana-aksi"},
      {"GET", "/api/eviden"},       {"POST", "/api/eviden"},
      {"PUT", "/api/eviden"},       {"DELETE", "/api/eviden"},
      {"PUT", "/api/realisasi"},    {"POST", "/api/hitung-realisasi"},
      {"GET", "/api/daily"},        {"PUT", "/api/daily"},
  };
  EkinerjaApp e;
  ASSERT_TRUE(
      e.app.state().storage.with([](SQLite::Database& db) { db.exec("DELETE FROM accounts"); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::optional<json> body;
    if (std::string_view(c.method) != "GET") body = json{{"id", "x"}, {"renaksiId", "x"}};
    auto res = e.call(c.method, c.path, body);
    EXPECT_EQ(res.status, 500);
    EXPECT_EQ(res.body, (json{{"ok", false}, {"error", "Tidak ada akun tersimpan."}}));
  }
  EXPECT_TRUE(e.sent().empty());
}

TEST(FeatureRoutes, EmptyQueryPartsGoOutAsEmptyPathParts) {
  EkinerjaApp e;
  auto res = e.call("GET", "/api/rencana-aksi?periode=");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body["error"], "Not Found");
  EXPECT_EQ(e.last_sent()->target, "/api/skp//penilaian//rencana_aksi");

  res = e.call("GET", "/api/rencana-aksi?skpId=skp-2026&periode=2026-1&skpId=skp-2026");
  ASSERT_EQ(res.status, 200) << res.text;
  EXPECT_EQ(res.body["data"]["info"]["infoPeriode"]["periode"], "2026-1");
  EXPECT_EQ(res.body["data"]["rencana_aksi"][0]["indikators"][0]["rencana_aksi"][0]["id"], "ra-1");
}

}  // namespace
}  // namespace sembrani
