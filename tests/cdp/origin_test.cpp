#include <gtest/gtest.h>

#include <mutex>

#include "cdp/origin.h"

namespace sembrani::cdp {
namespace {

TEST(EncodePathComponent, KeepsUnreservedBytesAndEscapesTheRest) {
  struct Case {
    std::string_view in, out;
  };
  for (auto [in, out] : {Case{"a b/c~", "a%20b%2Fc~"}, Case{"é", "%C3%A9"}, Case{"", ""},
                         Case{"A-z_0.9", "A-z_0.9"}, Case{"?#&=%+", "%3F%23%26%3D%25%2B"},
                         Case{"..", ".."}, Case{std::string_view("\0\xff", 2), "%00%FF"}})
    EXPECT_EQ(encode_path_component(in), out) << in;
}

TEST(ResolveApiPath, AddsTheSlashAndAppliesTheLongestRewrite) {
  RemoteValues remote("https://kinerja.example");
  EXPECT_EQ(resolve_api_path(remote, "api/skp"), "/api/skp");
  EXPECT_EQ(resolve_api_path(remote, ""), "/");
  EXPECT_EQ(resolve_api_path(remote, "/api/skp?x=1"), "/api/skp?x=1");
  remote.overrides.with([](OriginOverrides& o) {
    o.path_rewrites = {{"/api", "/new/api"}, {"/api/skp", "/x/skp"}};
  });
  struct Case {
    const char* in;
    const char* out;
  };
  for (auto c : {Case{"/api/skp/5", "/x/skp/5"}, Case{"/api/pegawai", "/new/api/pegawai"},
                 Case{"api/skp_awal", "/x/skp_awal"}, Case{"/other", "/other"}, Case{"/ap", "/ap"}})
    EXPECT_EQ(resolve_api_path(remote, c.in), c.out) << c.in;
}

TEST(BaseOrigin, RemoteOriginWinsOverTheBuiltInOne) {
  RemoteValues remote("https://kinerja.example");
  EXPECT_EQ(base_origin(remote), "https://kinerja.example");
  remote.overrides.with([](OriginOverrides& o) { o.base_origin = "https://baru.kinerja.example"; });
  EXPECT_EQ(base_origin(remote), "https://baru.kinerja.example");
}

}  // namespace
}  // namespace sembrani::cdp
