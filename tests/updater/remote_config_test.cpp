/*
 * Checks how a remote configuration is judged, from version text and signed token to the overrides
 * it sets and the status it yields. Tokens are made with fresh Ed25519 keys, so no key material is
 * stored here. The override tests apply JSON to real holders and read copies back; the status
 * tests put a configuration straight into the updater state, with no token or network involved.
 * Bad input is expected to be dropped or defaulted entry by entry, not to fail the whole
 * configuration.
 */
#include "updater/remote_config.h"

#include <gtest/gtest.h>

#include "cdp/origin.h"
#include "daily/holidays.h"
#include "support/ed25519_signing.h"
#include "support/test_app.h"
#include "util/crypto.h"

namespace sembrani::updater {
namespace {

using testing::TempDir;
using Map = std::map<std::string, std::string>;

// A missing piece, or one that is no number, counts as 0: "v8.1" reads as 8.1.0 and "8.x.1" as
// 8.0.1. The result is exactly -1, 0 or 1, and callers rely on its sign to tell an update from a
// downgrade.
TEST(CompareVersions, ReadsThreeNumbersAndComparesThemInOrder) {
  struct Case {
    std::string_view a, b;
    int want;
  };
  for (auto [a, b, want] : {
           Case{"8.1.0", "8.1.0", 0},
           Case{"8.1.1", "8.1.0", 1},
           Case{"7.9.9", "8.0.0", -1},
           Case{"8.10.0", "8.9.0", 1},  // numbers, not letters
           Case{"v8.1", "8.1.0", 0},
           Case{"Vv8.2", "8.1.9", 1},
           Case{"8.1.0-beta", "8.1.0", 0},
           Case{"8.1.0.9", "8.1.0", 0},  // a fourth piece is ignored
           Case{"+8.+1.+1", "8.1.1", 0},
           Case{"8.x.1", "8.0.1", 0},
           Case{"8..1", "8.0.1", 0},
           Case{"-1.0.0", "0.0.0", 0},
           Case{"4294967296.0.0", "0.0.0", 0},  // overflows 32 bits: 0
           Case{"4294967295", "4294967294", 1},
           Case{"", "0.0.0", 0},
           Case{"8.1.0", "8.1.1", -1},
       })
    EXPECT_EQ(compare_versions(a, b), want) << a << " vs " << b;
}

// Builds tokens in the form the verifier expects: Base64url payload, a dot, Base64url signature.
// The signature covers the raw payload bytes, not their encoded text. The public key travels as
// DER in standard Base64, a different alphabet from the token's.
struct SigningKey {
  testing::Ed25519KeyPair pair = *testing::ed25519_generate();
  std::string verify_key() const { return crypto::base64_encode(pair.der_public_key); }
  std::string sig(std::string_view payload) const {
    return crypto::base64_encode(*testing::ed25519_sign(pair.private_key, payload),
                                 crypto::B64::Url);
  }
  std::string token(std::string_view payload) const {
    return crypto::base64_encode(payload, crypto::B64::Url) + "." + sig(payload);
  }
};

// Every failing case damages one thing and leaves the rest valid, so the message shows which step
// refused it. That fixes the order too: a payload that is not JSON is reported as such only when
// its signature holds.
TEST(VerifySignedToken, GivesTheSignedPayloadOrTheReasonItFailed) {
  SigningKey key, other;
  const std::string payload = R"({"latestVersion":"8.2.0","notice":"Halo ~~ ??"})";
  auto good = verify_signed_token(key.verify_key(), key.token(payload));
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(*good, json::parse(payload));

  auto url = [](std::string_view s) { return crypto::base64_encode(s, crypto::B64::Url); };
  auto std64 = [](std::string_view s) { return crypto::base64_encode(s); };
  std::string padded = url(payload);
  // The payload has 47 bytes, which encode to 63 characters, so (4 - 63 % 4) % 4 adds one '='. The
  // outer % 4 adds nothing when the length is already a multiple of four.
  padded.append((4 - padded.size() % 4) % 4, '=');
  // Guards the "padded" case below: a payload whose length is a multiple of three needs no
  // padding, and the case would then hold a valid token.
  ASSERT_NE(padded, url(payload));
  struct Case {
    const char* what;
    std::string verify_key, token;
    const char* message;
  };
  // The token verifier is stricter than the plain decoder, which takes padded Base64url: here
  // padding alone makes a token undecodable, though its signature fits the payload. An empty
  // signature still has its separator, so it counts as a mismatch and not as a malformed token.
  for (const auto& c : {
           Case{"no key", "", key.token(payload), kKeyUnusable},
           Case{"key not Base64", "%%%", key.token(payload), kKeyUnusable},
           Case{"key not Ed25519", std64("0123456789abcdef0123456789abcdef"), key.token(payload),
                kKeyUnusable},
           Case{"no separator", key.verify_key(), url(payload) + key.sig(payload), kTokenMalformed},
           Case{"three parts", key.verify_key(), key.token(payload) + ".x", kTokenMalformed},
           Case{"payload not Base64url", key.verify_key(), "***." + key.sig(payload),
                kTokenUndecodable},
           Case{"padded", key.verify_key(), padded + "." + key.sig(payload), kTokenUndecodable},
           Case{"other payload under the signature", key.verify_key(),
                url(R"({"latestVersion":"9.9.9"})") + "." + key.sig(payload), kSignatureMismatch},
           Case{"signed by another key", key.verify_key(), other.token(payload),
                kSignatureMismatch},
           Case{"empty signature", key.verify_key(), url(payload) + ".", kSignatureMismatch},
           Case{"signed text that is not JSON", key.verify_key(), key.token("not json"),
                kPayloadInvalid},
           Case{"signed JSON that is no object", key.verify_key(), key.token("[1,2]"),
                kPayloadInvalid},
       }) {
    auto r = verify_signed_token(c.verify_key, c.token);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
}

// Applies configurations to holders owned by the fixture. Calls to apply within one test build on
// each other, which is how the tests tell "replaced" from "left alone"; the next test starts with
// new holders.
class ApplyRemoteConfig : public ::testing::Test {
 protected:
  Map holidays() { return daily::holiday_override(holidays_); }
  Map rewrites() {
    return remote_.overrides.read([](const cdp::OriginOverrides& o) { return o.path_rewrites; });
  }
  // The raw override, empty when none is set, unlike cdp::base_origin, which then falls back to
  // the built-in origin.
  std::optional<std::string> origin() {
    return remote_.overrides.read([](const cdp::OriginOverrides& o) { return o.base_origin; });
  }
  void apply(const json& config) { apply_remote_config({remote_, holidays_, "bkn.go.id"}, config); }
  cdp::RemoteValues remote_{"https://kinerja.bkn.go.id"};
  daily::HolidayOverride holidays_;
};

// Of the eight entries two survive. A date must have the exact YYYY-MM-DD shape and exist in the
// calendar, and a name must be a string that is not blank after trimming. The cut counts
// characters: 150 times "é" is 300 bytes and keeps 100 characters, or 200 bytes.
TEST_F(ApplyRemoteConfig, HolidaysKeepValidDatesWithTrimmedNamesCutToAHundredCharacters) {
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "é";  // two bytes each
  apply({{"holidays",
          {{"2026-08-17", "  Hari Kemerdekaan RI  "},
           {"2026-12-25", long_name},
           {"2026-02-30", "Tanggal mustahil"},
           {"2026-8-17", "Panjang salah"},
           {"2026-08-170", "Panjang salah"},
           {"17-08-2026", "Urutan salah"},
           {"2026-01-01", "   "},
           {"2026-01-02", 7}}}});
  std::string first_hundred;
  for (int i = 0; i < 100; ++i) first_hundred += "é";
  EXPECT_EQ(holidays(),
            (Map{{"2026-08-17", "Hari Kemerdekaan RI"}, {"2026-12-25", first_hundred}}));

  // A new list replaces the old one whole; a missing or malformed one leaves it.
  apply({{"holidays", {{"2027-01-01", "Tahun Baru"}}}});
  EXPECT_EQ(holidays(), (Map{{"2027-01-01", "Tahun Baru"}}));
  apply({{"latestVersion", "8.1.0"}});
  apply({{"holidays", json::array({"2027-05-01"})}});
  EXPECT_EQ(holidays(), (Map{{"2027-01-01", "Tahun Baru"}}));
  // An empty object is a well-formed list with no entries, so it clears the map where the missing
  // and malformed ones did not.
  apply({{"holidays", json::object()}});
  EXPECT_EQ(holidays(), Map{});
}

// An accepted origin is reduced to scheme, lower-case host and port: spaces, path and query go,
// and so does 443, the default for https, while 8443 stays. The domain must match at a label
// boundary, so "evilbkn.go.id" is refused although it ends in "bkn.go.id". In the form with "@"
// the real host is what follows the sign.
TEST_F(ApplyRemoteConfig, BaseOriginIsTakenOnlyAsHttpsOnTheRegisteredDomainOrASubdomain) {
  struct Case {
    std::string given;
    std::optional<std::string> origin;  // none: refused
  };
  for (const auto& c : {
           Case{"https://kinerja.bkn.go.id", "https://kinerja.bkn.go.id"},
           Case{"  https://Kinerja-Baru.BKN.go.id/api/x?y=1  ", "https://kinerja-baru.bkn.go.id"},
           Case{"https://bkn.go.id", "https://bkn.go.id"},
           Case{"https://a.b.bkn.go.id:8443/", "https://a.b.bkn.go.id:8443"},
           Case{"https://kinerja.bkn.go.id:443", "https://kinerja.bkn.go.id"},
           Case{"http://kinerja.bkn.go.id", std::nullopt},
           Case{"https://evilbkn.go.id", std::nullopt},
           Case{"https://kinerja.bkn.go.id.evil.example", std::nullopt},
           Case{"https://evil.example/kinerja.bkn.go.id", std::nullopt},
           Case{"https://kinerja.bkn.go.id@evil.example", std::nullopt},
           Case{"https://go.id", std::nullopt},
           Case{"kinerja.bkn.go.id", std::nullopt},
           Case{"wss://kinerja.bkn.go.id", std::nullopt},
           Case{"", std::nullopt},
       }) {
    cdp::RemoteValues remote("https://kinerja.bkn.go.id");
    daily::HolidayOverride holidays;
    // An earlier override is set first, so a refusal must show that value afterwards. Starting
    // without one, a refused origin could not be told from one that reset the override.
    remote.overrides.with(
        [](cdp::OriginOverrides& o) { o.base_origin = "https://sebelumnya.bkn.go.id"; });
    apply_remote_config({remote, holidays, "bkn.go.id"}, {{"baseOrigin", c.given}});
    EXPECT_EQ(cdp::base_origin(remote), c.origin.value_or("https://sebelumnya.bkn.go.id"))
        << c.given;
  }
  // The fixture's own holder has had no origin applied, so a value that is not text must leave it
  // unset.
  apply({{"baseOrigin", 42}});
  EXPECT_EQ(origin(), std::nullopt);
}

// Source and target must both lie under "/api/": a bare "/api" is too short, and a full URL is
// refused even with "/api/" inside it. Targets are trimmed, and the 305-character one is cut to
// 180 characters instead of being dropped.
TEST_F(ApplyRemoteConfig, PathRewritesKeepApiPathsOnlyAndReplaceTheWholeMap) {
  std::string long_target = "/api/" + std::string(300, 'x');
  apply({{"pathRewrites",
          {{"/api/skp", "/api/v2/skp"},
           {"/api/harian", "  /api/v2/harian  "},
           {"/api/luar", "https://evil.example/api/x"},
           {"/api/angka", 5},
           {"/api/pendek", "/api"},
           {"/lain/", "/api/v2/lain"},
           {"/api/panjang", long_target}}}});
  EXPECT_EQ(rewrites(), (Map{{"/api/skp", "/api/v2/skp"},
                             {"/api/harian", "/api/v2/harian"},
                             {"/api/panjang", long_target.substr(0, 180)}}));
  // A rewrite replaces the front of a path and keeps the rest: "api/skp/1" is taken as
  // "/api/skp/1", and "/api/skp" then becomes "/api/v2/skp". The leading slash is optional in the
  // request.
  EXPECT_EQ(cdp::resolve_api_path(remote_, "api/skp/1"), "/api/v2/skp/1");

  apply({{"pathRewrites", {{"/api/a", "/api/b"}}}});
  EXPECT_EQ(rewrites(), (Map{{"/api/a", "/api/b"}}));
  apply({{"pathRewrites", "none"}});
  apply({{"holidays", {{"2027-01-01", "Tahun Baru"}}}});
  EXPECT_EQ(rewrites(), (Map{{"/api/a", "/api/b"}}));
}

// Both maps are filled first; on empty holders, a configuration that wrongly cleared them would go
// unnoticed.
TEST_F(ApplyRemoteConfig, AConfigurationThatIsNoObjectChangesNothing) {
  apply({{"holidays", {{"2027-01-01", "Tahun Baru"}}}, {"pathRewrites", {{"/api/a", "/api/b"}}}});
  for (const json& c : {json::array({1}), json("x"), json(nullptr)}) apply(c);
  EXPECT_EQ(holidays(), (Map{{"2027-01-01", "Tahun Baru"}}));
  EXPECT_EQ(rewrites(), (Map{{"/api/a", "/api/b"}}));
}

class UpdateStatus : public ::testing::Test {
 protected:
  json status() const { return build_update_status(updater_, "https://kinerja.test.invalid"); }
  // Replaces the whole configuration, so nothing from an earlier case reaches the next one.
  json status_with(const json& config) {
    updater_.state.with([&](UpdateState& s) { s.config = config; });
    return status();
  }
  UpdaterHandle updater_;
};

// With no configuration, latestVersion falls back to the program's own version. That number,
// 8.1.0, is also assumed by the cases below and must change together with it.
TEST_F(UpdateStatus, WithoutAConfigurationEveryKeyTakesItsDefault) {
  EXPECT_EQ(status(), json::parse(R"({
    "ok": true, "currentVersion": "8.1.0", "latestVersion": "8.1.0",
    "minSupportedVersion": null, "updateMode": "portable-exe", "updateAvailable": false,
    "forceUpdate": false, "canAutoPatch": false, "changelog": "", "downloadPageUrl": null,
    "exeUrl": null, "exeSha256": null, "exeSize": 0, "notice": null, "remoteHolidaysCount": 0,
    "endpointRewritesCount": 0, "baseOrigin": "https://kinerja.test.invalid",
    "serverConfigured": false, "lastCheckedAt": null, "lastError": null})"));
}

// A member of the wrong type normally gives its default, but some keys pass on what the
// configuration says. A minSupportedVersion of 9 is shown as it is yet forces nothing. The holiday
// count includes the entry with the bad date, and a baseOrigin that would be refused is still
// shown. canAutoPatch stays false whatever is configured, and exeUrl serves as downloadPageUrl
// only when no page is given.
TEST_F(UpdateStatus, EachKeyReadsItsMemberLeniently) {
  struct Case {
    json config;
    const char* key;
    json want;
  };
  for (const auto& c : {
           Case{{{"latestVersion", "8.1.1"}}, "updateAvailable", true},
           Case{{{"latestVersion", "v8.1"}}, "updateAvailable", false},
           Case{{{"latestVersion", "8.1.0"}}, "updateAvailable", false},
           Case{{{"latestVersion", 9}}, "latestVersion", "8.1.0"},
           Case{{{"minSupportedVersion", "8.2.0"}}, "forceUpdate", true},
           Case{{{"minSupportedVersion", "8.1.0"}}, "forceUpdate", false},
           Case{{{"minSupportedVersion", 9}}, "forceUpdate", false},
           Case{{{"minSupportedVersion", 9}}, "minSupportedVersion", 9},
           Case{{{"changelog", json::array()}}, "changelog", ""},
           Case{{{"exeUrl", "https://unduh/a.exe"}}, "downloadPageUrl", "https://unduh/a.exe"},
           Case{{{"exeUrl", "https://unduh/a.exe"}, {"downloadPageUrl", "https://halaman"}},
                "downloadPageUrl",
                "https://halaman"},
           Case{{{"exeSha256", 5}}, "exeSha256", nullptr},
           Case{{{"exeSize", 123456}}, "exeSize", 123456},
           Case{{{"exeSize", -1}}, "exeSize", 0},
           Case{{{"exeSize", 1.5}}, "exeSize", 0},
           Case{{{"notice", {{"judul", "Info"}}}}, "notice", {{"judul", "Info"}}},
           Case{{{"holidays", {{"2026-01-01", "a"}, {"salah", "b"}}}}, "remoteHolidaysCount", 2},
           Case{{{"pathRewrites", json::array({1, 2})}}, "endpointRewritesCount", 0},
           Case{{{"pathRewrites", {{"/api/a", "/api/b"}}}}, "endpointRewritesCount", 1},
           Case{{{"baseOrigin", "http://ditolak.example"}}, "baseOrigin", "http://ditolak.example"},
           Case{{{"canAutoPatch", true}}, "canAutoPatch", false},
       })
    EXPECT_EQ(status_with(c.config).at(c.key), c.want) << c.config;
}

}  // namespace
}  // namespace sembrani::updater
