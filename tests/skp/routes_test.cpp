// What every route of the read road and its single writes shares: without an account they
// answer 500 with the account service's message and send nothing (the other routes that work on
// the active account too); empty query parts go out as
// empty path parts and the service's refusal comes back as a 502.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/ekinerja_app.h"

namespace sembrani {
namespace {

using testing::EkinerjaApp;

// Every route that works on the active account and has its input, when none can be resolved:
// no account at all, or an active row that cannot be read (never a 404 or a 400, whatever the
// storage's failure is called inside).
TEST(FeatureRoutes, WithoutAnAccountAnswer500AndSendNothing) {
  struct Case {
    const char* method;
    const char* path;
    std::optional<json> body = std::nullopt;  // for a write: {"id": "x", "renaksiId": "x"}
  };
  const json skp = {{"skpId", "skp-2026"}, {"periode", "2026-1"}};
  const std::vector<Case> cases = {
      {"GET", "/api/skp-list"},
      {"GET", "/api/summary?skpId=skp-2026"},
      {"GET", "/api/rencana-aksi"},
      {"POST", "/api/rencana-aksi"},
      {"PUT", "/api/rencana-aksi"},
      {"DELETE", "/api/rencana-aksi"},
      {"GET", "/api/eviden"},
      {"POST", "/api/eviden"},
      {"PUT", "/api/eviden"},
      {"DELETE", "/api/eviden"},
      {"PUT", "/api/realisasi"},
      {"POST", "/api/hitung-realisasi"},
      {"GET", "/api/daily"},
      {"PUT", "/api/daily"},
      {"GET", "/api/accounts"},
      {"PUT", "/api/accounts", json::object()},
      {"POST", "/api/auth/bg-refresh/enable"},
      {"POST", "/api/auth/bg-refresh/disable"},
      {"GET", "/api/status"},
      {"POST", "/api/launch-browser", json::object()},
      {"POST", "/api/connect", json::object()},
      {"GET", "/api/pegawai/detil"},
      {"GET", "/api/periode/opsi?skpId=skp-2026"},
      {"POST", "/api/periode/tambah", json{{"skpId", "skp-2026"}, {"periodeId", "2026-1"}}},
      {"POST", "/api/periode/clear-duplikat", skp},
      {"GET", "/api/pmm/periode?skpId=skp-2026"},
      {"POST", "/api/pmm/sinkro", skp},
      {"POST", "/api/skp-builder/preview", json::object()},
      {"GET", "/api/skp-builder/diagnosa?skpId=skp-2026"},
      {"POST", "/api/skp-builder/execute", json::object()},
      {"POST", "/api/skp-builder/ajukan", skp},
      {"POST", "/api/clone/preview", skp},
      {"POST", "/api/clone/execute", skp},
      {"GET", "/api/eviden/saran?skpId=skp-2026&periode=2026-1"},
      {"POST", "/api/eviden/pull",
       json{{"skpId", "skp-2026"},
            {"periode", "2026-1"},
            {"items", json::array({{{"renaksiId", "ra-1"}}})}}},
      {"POST", "/api/eviden/bulk-apply", skp},
      {"DELETE", "/api/daily"},
      {"POST", "/api/daily/plan", skp},
      {"POST", "/api/daily/push", skp},
      {"PUT", "/api/daily/petakan"},
      {"POST", "/api/daily/bulk-delete", json{{"ids", json::array({"act-1"})}}},
      {"POST", "/api/daily/bulk-petakan", json{{"ids", json::array({"act-1"})}}},
      {"POST", "/api/print/skp-html", skp},
      {"POST", "/api/print/evaluasi-html", skp},
      {"POST", "/api/print/penilaian-pdf", skp},
      {"GET", "/api/batches"},
      {"POST", "/api/batches/undo", json{{"id", "job_1_a"}}},
      {"GET", "/api/templates"},
      {"POST", "/api/templates", json::object()},
      {"GET", "/api/settings"},
      {"POST", "/api/settings", json::object()},
      {"POST", "/api/ai/generate-templates", json::object()},
      {"POST", "/api/ai/generate-skp", json::object()},
      {"GET", "/api/backups"},
      {"POST", "/api/backup/snapshot", skp},
      {"GET", "/api/backups/download?id=1"},
      {"GET", "/api/profile-data/export"},
      {"POST", "/api/profile-data/import",
       json{{"format", "sembrani-portable-profile"}, {"settings", json::object()}}},
      {"GET", "/api/export/daily-csv?skpId=skp-2026&periode=2026-1"},
      {"GET", "/api/export/skp-csv?skpId=skp-2026&periode=2026-1"},
  };
  struct Broken {
    const char* name;
    const char* sql;
    const char* error;
  };
  for (const auto& broken : {
           Broken{"no account", "DELETE FROM accounts", "Tidak ada akun tersimpan."},
           Broken{"the active row unreadable",
                  "UPDATE accounts SET cdp_port = 'x'; INSERT OR REPLACE INTO meta (key, value) "
                  "SELECT 'active_account_id', id FROM accounts",
                  "Invalid column type Text at index: 5, name: cdp_port"},
       }) {
    SCOPED_TRACE(broken.name);
    EkinerjaApp e;
    ASSERT_TRUE(e.app.state().storage.with([&](SQLite::Database& db) { db.exec(broken.sql); }));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + c.path);
      std::optional<json> body = c.body;
      if (!body && std::string_view(c.method) != "GET")
        body = json{{"id", "x"}, {"renaksiId", "x"}};
      auto res = e.call(c.method, c.path, body);
      EXPECT_EQ(res.status, 500);
      EXPECT_EQ(res.body, (json{{"ok", false}, {"error", broken.error}}));
    }
    EXPECT_TRUE(e.sent().empty());
  }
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
