/*
 * Drives the whole update check against a fake configuration server: fetch, verify, apply, cache,
 * reload at the next start, and the HTTP routes on top. A test picks the server's reply, starts an
 * application over a temporary data folder, runs a check or loads the cache, then compares the
 * status, the overrides in force and the cache file. The rule behind most cases is that only a
 * payload whose signature verifies may change anything.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include "app/app_state.h"
#include "app/background.h"
#include "cdp/origin.h"
#include "daily/holidays.h"
#include "db/storage.h"
#include "fakes/config_fake.h"
#include "support/helpers.h"
#include "support/test_app.h"
#include "updater/remote_config.h"
#include "updater/routes.h"
#include "util/crypto.h"

namespace sembrani::updater {
namespace {

using fakes::ConfigReply;
using fakes::FakeConfigServer;
using testing::TempDir;
using testing::TestApp;
namespace fs = std::filesystem;
using Map = std::map<std::string, std::string>;

// The applications started by the fixture run on a clock fixed at this second, so check times can
// be compared as exact text. Both constants name the same instant and must be changed together.
constexpr std::int64_t kNow = 1780000000;  // 2026-05-28T20:26:40Z
constexpr const char* kNowText = "2026-05-28T20:26:40.000000+00:00";

// Reads bytes unchanged, so two reads can show that a file was not rewritten. A file that cannot
// be opened gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A configuration that exercises every override, with entries each filter must drop.
json full_config() {
  // One of three holidays and one of two rewrites pass the filters, so the counts in the status (3
  // and 2) differ from what is applied (1 and 1). The origin's trailing slash likewise appears in
  // the status but not in the applied value.
  return {
      {"latestVersion", "8.2.0"},
      {"minSupportedVersion", "8.0.0"},
      {"changelog", "Perbaikan kirim harian"},
      {"notice", "Libur SKB 2026 diperbarui"},
      {"downloadPageUrl", "https://unduh.example/sembrani"},
      {"exeSize", 1234},
      {"holidays",
       {{"2026-08-17", " Hari Kemerdekaan "}, {"2026-02-30", "mustahil"}, {"2026-9-1", "x"}}},
      {"baseOrigin", "https://kinerja2.test.invalid/"},
      {"pathRewrites", {{"/api/skp", "/api/v2/skp"}, {"/api/x", "/luar"}}},
  };
}

// Each test gets its own server and data folder. The folder belongs to the fixture and not to the
// application, so a second start within a test finds what the first one left.
class UpdateCheck : public ::testing::Test {
 protected:
  // Without the flags the address and key stay as the test settings have them, which gives an
  // application with no server to ask or no key to verify with.
  BuiltinSettings settings(bool with_url = true, bool with_key = true) const {
    auto s = testing::test_settings();
    if (with_url) s.config_server_url = fake_.base_url();
    if (with_key) s.config_verify_key = fake_.verify_key();
    return s;
  }
  // A fresh program start over the same data folder.
  std::unique_ptr<app::AppState> start(BuiltinSettings s) {
    // A storage error is thrown, so the test fails here with its text instead of going on without
    // an application.
    auto st = db::init_storage(dir_.path(), dir_.path() / "data", testing::fixed_clock(kNow));
    if (!st) throw std::runtime_error(st.error());
    return std::make_unique<app::AppState>(std::move(s), std::move(*st),
                                           testing::fixed_clock(kNow));
  }
  // Runs the check to its end and returns the resulting status, so a test can look at overrides
  // and cache file straight after it.
  static json check(app::AppState& a) {
    return check_remote_config(a.updater, app::config_targets(a), a.clock);
  }
  static void load(app::AppState& a) {
    load_cached_remote_config(a.updater, app::config_targets(a));
  }
  static json status_of(const app::AppState& a) {
    return build_update_status(a.updater, a.remote.builtin_origin);
  }
  static Map holidays(app::AppState& a) { return daily::holiday_override(a.holidays); }
  static Map rewrites(app::AppState& a) {
    return a.remote.overrides.read([](const cdp::OriginOverrides& o) { return o.path_rewrites; });
  }
  // True when no override is in force and the state holds neither a configuration nor a check
  // time. The last error is left out on purpose of this comparison, since a failed check sets it
  // while changing nothing else.
  static bool untouched(app::AppState& a) {
    auto state = a.updater.state.with([](const UpdateState& s) { return s; });
    return holidays(a).empty() && rewrites(a).empty() &&
           cdp::base_origin(a.remote) == a.settings.ekinerja_origin && !state.config &&
           !state.checked_at;
  }
  fs::path cache_path() const { return dir_.path() / "data" / "remote-config.json"; }

  FakeConfigServer fake_;
  TempDir dir_;
};

// The fake server is running but its address is withheld, so its empty request list shows that
// nothing was sent. Having no server counts as a normal setup, not as a failed check.
TEST_F(UpdateCheck, WithoutAServerNothingIsSentAndNoErrorIsShown) {
  auto app = start(settings(/*with_url=*/false));
  json status = check(*app);
  EXPECT_EQ(status.at("serverConfigured"), false);
  EXPECT_EQ(status.at("lastError"), nullptr);
  EXPECT_EQ(status.at("lastCheckedAt"), nullptr);
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_FALSE(fs::exists(cache_path()));
}

TEST_F(UpdateCheck, AFailedCheckNamesItsReasonAndAppliesOrCachesNothing) {
  fake_.set_config(full_config());
  fake_.set_slow_delay(std::chrono::seconds(5));
  struct Case {
    ConfigReply reply;
    std::string error;
    bool with_key = true;
  };
  // Several causes share one message. A correctly signed reply without a key to check it is
  // reported like a missing signature, and a timeout like an unreadable answer. Only the Busy
  // reply puts its HTTP code into the text.
  for (const auto& c : {
           Case{ConfigReply::Busy, "Server pembaruan sedang sibuk (kode 503)."},
           Case{ConfigReply::NotJson, kCheckUnavailable},
           Case{ConfigReply::MissingConfig, kCheckUnavailable},
           Case{ConfigReply::MissingSignature, kSignatureMissing},
           Case{ConfigReply::Signed, kSignatureMissing, /*with_key=*/false},
           Case{ConfigReply::BadSignature, kSignatureMismatch},
           Case{ConfigReply::ForeignKey, kSignatureMismatch},
           Case{ConfigReply::Slow, kCheckUnavailable},
       }) {
    fake_.set_reply(c.reply);
    // Cleared for each case, so the size of 1 below also shows that a failed check is not retried.
    fake_.clear_requests();
    auto app = start(settings(true, c.with_key));
    // Must be set before the check. With a limit of 1 s against a delay of 5 s, the Slow reply
    // ends as a timeout.
    app->updater.client = HttpClient(std::chrono::seconds(1));  // the slow answer takes 5 s
    json status = check(*app);
    EXPECT_EQ(status.at("lastError"), c.error) << static_cast<int>(c.reply);
    EXPECT_EQ(status.at("serverConfigured"), true);
    EXPECT_EQ(status.at("latestVersion"), "8.1.0");
    EXPECT_TRUE(untouched(*app)) << static_cast<int>(c.reply);
    EXPECT_FALSE(fs::exists(cache_path())) << static_cast<int>(c.reply);
    auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/remote-config");
  }
}

// Follows one application through failure, success and failure again, to show what each outcome
// may change.
TEST_F(UpdateCheck, AVerifiedConfigurationIsAppliedCachedPrivatelyAndClearsTheLastError) {
  auto app = start(settings());
  fake_.set_reply(ConfigReply::Busy);
  // Leaves an error in the state first; the null lastError after the good reply then proves that
  // it was cleared.
  ASSERT_FALSE(check(*app).at("lastError").is_null());

  fake_.set_config(full_config());
  fake_.set_reply(ConfigReply::Signed);
  json status = check(*app);
  EXPECT_EQ(status.at("lastError"), nullptr);
  EXPECT_EQ(status.at("lastCheckedAt"), kNowText);
  EXPECT_EQ(status.at("latestVersion"), "8.2.0");
  EXPECT_EQ(status.at("updateAvailable"), true);
  EXPECT_EQ(status.at("forceUpdate"), false);
  EXPECT_EQ(status.at("changelog"), "Perbaikan kirim harian");
  EXPECT_EQ(status.at("notice"), "Libur SKB 2026 diperbarui");
  EXPECT_EQ(status.at("downloadPageUrl"), "https://unduh.example/sembrani");
  EXPECT_EQ(status.at("exeSize"), 1234);
  // The status counts the entries as received, 3 and 2, while the maps checked below hold the
  // single entry that passed each filter.
  EXPECT_EQ(status.at("remoteHolidaysCount"), 3);
  EXPECT_EQ(status.at("endpointRewritesCount"), 2);
  EXPECT_EQ(status.at("baseOrigin"), "https://kinerja2.test.invalid/");

  EXPECT_EQ(holidays(*app), (Map{{"2026-08-17", "Hari Kemerdekaan"}}));
  EXPECT_EQ(rewrites(*app), (Map{{"/api/skp", "/api/v2/skp"}}));
  EXPECT_EQ(cdp::base_origin(app->remote), "https://kinerja2.test.invalid");

  ASSERT_TRUE(fs::exists(cache_path()));
  // Readable and writable by the owner only.
  EXPECT_EQ(testing::file_mode(cache_path()), 0600u);
  std::string text = read_file(cache_path());
  json cached = json::parse(text);
  EXPECT_EQ(cached.at("config"), full_config());
  EXPECT_EQ(cached.at("checkedAt"), kNowText);
  // The token is cached along with the configuration because the next start has to verify it
  // again; the decoded copy alone would prove nothing.
  EXPECT_TRUE(verify_signed_token(fake_.verify_key(), cached.at("signedToken").get<std::string>()));
  EXPECT_EQ(text, cached.dump(2));  // pretty-printed, two spaces
  for (const auto& entry : fs::directory_iterator(dir_.path() / "data"))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

  // A later failure keeps what was applied, and says why.
  fake_.set_reply(ConfigReply::ForeignKey);
  status = check(*app);
  EXPECT_EQ(status.at("lastError"), kSignatureMismatch);
  EXPECT_EQ(status.at("latestVersion"), "8.2.0");
  EXPECT_EQ(status.at("lastCheckedAt"), kNowText);
  EXPECT_EQ(holidays(*app), (Map{{"2026-08-17", "Hari Kemerdekaan"}}));
  // The refused reply must not touch the cache either, or the next start would lose the last good
  // configuration.
  EXPECT_EQ(read_file(cache_path()), text);
}

// The reply carries a readable configuration next to the signed token, and here the two disagree.
// Status, origin and cache must all follow the token's payload.
TEST_F(UpdateCheck, OnlyTheSignedPayloadIsAppliedNotTheUnsignedCopyBesideIt) {
  fake_.set_config({{"latestVersion", "8.1.0"}});
  fake_.set_reply(ConfigReply::UnsignedCopyDiffers);
  auto app = start(settings());
  json status = check(*app);
  EXPECT_EQ(status.at("lastError"), nullptr);
  EXPECT_EQ(status.at("latestVersion"), "8.1.0");
  EXPECT_EQ(status.at("baseOrigin"), app->settings.ekinerja_origin);
  EXPECT_EQ(json::parse(read_file(cache_path())).at("config"), json({{"latestVersion", "8.1.0"}}));
}

TEST_F(UpdateCheck, TheCacheIsReloadedAtTheNextStartWithoutNetwork) {
  fake_.set_config(full_config());
  {
    // The inner scope destroys the first application before the second starts, so only the data
    // folder links them.
    auto first = start(settings());
    check(*first);
  }
  fake_.clear_requests();

  auto app = start(settings());
  // Starting does not read the cache by itself; the values checked below therefore come from load.
  ASSERT_TRUE(untouched(*app));
  load(*app);
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_EQ(holidays(*app), (Map{{"2026-08-17", "Hari Kemerdekaan"}}));
  EXPECT_EQ(rewrites(*app), (Map{{"/api/skp", "/api/v2/skp"}}));
  EXPECT_EQ(cdp::base_origin(app->remote), "https://kinerja2.test.invalid");
  json status = status_of(*app);
  EXPECT_EQ(status.at("latestVersion"), "8.2.0");
  // The time of the original check comes back from the cache file; loading is not a check of its
  // own.
  EXPECT_EQ(status.at("lastCheckedAt"), kNowText);
  EXPECT_EQ(status.at("lastError"), nullptr);
}

TEST_F(UpdateCheck, ACacheThatDoesNotVerifyIsIgnoredAtStart) {
  const std::string payload = full_config().dump();
  const std::string token = fake_.sign(payload);
  // Builds a cache file with the same three keys and indentation that a successful check writes,
  // so a refusal is due to the token and not to the layout.
  auto file = [&](json config, json signed_token) {
    return json{{"config", std::move(config)},
                {"signedToken", std::move(signed_token)},
                {"checkedAt", kNowText}}
        .dump(2);
  };
  std::string altered_token = token;
  // Swapping to whichever of the two letters is not there guarantees a change. Both belong to the
  // Base64url alphabet, so the payload is altered without making the token unreadable as text.
  altered_token[5] = altered_token[5] == 'A' ? 'B' : 'A';  // inside the payload part
  struct Case {
    const char* what;
    std::string content;
    bool with_key = true;
  };
  for (const auto& c : {
           Case{"not JSON", "{\"config\": "},
           Case{"not an object", "[1, 2, 3]"},
           Case{"no token", file(full_config(), nullptr)},
           Case{"token not a text", file(full_config(), 5)},
           Case{"token of another key", file(full_config(), fake_.sign_with_foreign_key(payload))},
           Case{"payload altered", file(full_config(), altered_token)},
           Case{"no verification key", file(full_config(), token), /*with_key=*/false},
       }) {
    std::ofstream(cache_path(), std::ios::trunc) << c.content;
    auto app = start(settings(true, c.with_key));
    load(*app);
    EXPECT_TRUE(untouched(*app)) << c.what;
    EXPECT_EQ(status_of(*app).at("latestVersion"), "8.1.0") << c.what;
  }

  // An edited "config" beside an intact token: the token's payload is what counts.
  json edited = full_config();
  // Both edits would show at once if the plain copy were used: the origin would move, and the
  // version would fall from 8.2.0 to 1.0.0.
  edited["baseOrigin"] = "https://evil.example";
  edited["latestVersion"] = "1.0.0";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // load reads it.
  std::ofstream(cache_path(), std::ios::trunc) << file(edited, token);
  auto app = start(settings());
  load(*app);
  EXPECT_EQ(status_of(*app).at("latestVersion"), "8.2.0");
  EXPECT_EQ(cdp::base_origin(app->remote), "https://kinerja2.test.invalid");

  // A folder in place of the file is no reason to stop either.
  fs::remove(cache_path());
  // The path now exists but cannot be read as a file. Loading must come back with nothing applied
  // instead of throwing.
  fs::create_directories(cache_path());
  auto other = start(settings());
  load(*other);
  EXPECT_TRUE(untouched(*other));
}

// The steps share one running application, so their order matters: each answer depends on the
// reply and configuration set just before it.
TEST_F(UpdateCheck, RoutesAnswerOverHttp) {
  TestApp app(settings());

  auto status = app.get("/api/update/status");
  EXPECT_EQ(status.status, 200);
  json body = json::parse(status.body);
  EXPECT_EQ(body.at("ok"), true);
  EXPECT_EQ(body.at("serverConfigured"), true);
  EXPECT_EQ(body.at("lastCheckedAt"), nullptr);
  EXPECT_TRUE(fake_.requests().empty());  // the status reads no network

  fake_.set_reply(ConfigReply::Busy);
  auto check = app.send("POST", "/api/update/check");
  EXPECT_EQ(check.status, 200);  // a failed check is reported in the body
  EXPECT_EQ(json::parse(check.body).at("lastError"), "Server pembaruan sedang sibuk (kode 503).");

  fake_.set_reply(ConfigReply::Signed);
  fake_.set_config({{"latestVersion", "8.1.0"}});
  // The body and its content type have no influence on the answer.
  auto latest = app.send("POST", "/api/update/apply", "ignored", {{"Content-Type", "text/plain"}});
  EXPECT_EQ(latest.status, 200);
  EXPECT_EQ(json::parse(latest.body),
            json({{"ok", true}, {"alreadyLatest", true}, {"version", "8.1.0"}}));

  fake_.set_config({{"latestVersion", "8.1.1"}});
  // No check is requested after the new configuration is set, so the refusal shows that apply
  // fetches it itself. The status read next confirms that the fetched version was kept.
  auto newer = app.send("POST", "/api/update/apply");
  EXPECT_EQ(newer.status, 400);
  EXPECT_EQ(json::parse(newer.body), json({{"ok", false}, {"error", kPortableUpdate}}));
  EXPECT_EQ(json::parse(app.get("/api/update/status").body).at("updateAvailable"), true);

  auto wrong_method = app.get("/api/update/check");
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_EQ(wrong_method.header("allow"), "POST");
}

}  // namespace
}  // namespace sembrani::updater
