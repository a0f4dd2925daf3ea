// The programs browser tests start: the test entry point and the fakes' executables, each run as
// a child process, read for its "PORT" line and ended by its pid.
#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "fakes/fake_test_support.h"
#include "support/child_process.h"
#include "support/test_app.h"

namespace sembrani::fakes {
namespace {

using std::chrono::seconds;
using test::body_json;
using test::http;
using testing::ChildProcess;
using testing::TempDir;

// Builds the path from the SEMBRANI_TEST_BIN_DIR macro, so the programs are not looked up through
// PATH.
std::string program(const char* name) {
  return std::string(SEMBRANI_TEST_BIN_DIR) + "/" + name;
}

TEST(TestServer, StartsOnTheGivenDataFolderAndReportsItsPort) {
  TempDir dir;
  // The test does not create this folder itself, so the check for sembrani.db below also shows
  // that the server made it.
  auto data = dir.path() / "data";
  // Port 0 leaves the choice of port to the child, so the real number has to be read from its
  // output before the first request can be sent.
  ChildProcess server({program("test_server"), "--data-dir", data.string(), "--port", "0",
                       "--ekinerja-origin", "http://127.0.0.1:9/"});
  std::uint16_t port = server.wait_for_port();
  auto health = http("GET", "http://127.0.0.1:" + std::to_string(port) + "/api/health");
  ASSERT_EQ(health.status, 200);
  auto body = body_json(health);
  EXPECT_EQ(body["ok"], true);
  // The port inside the health answer must be the one the child printed, which ties the answer to
  // this very process.
  EXPECT_EQ(body["port"], port);
  EXPECT_TRUE(std::filesystem::exists(data / "sembrani.db"));
  server.stop();
}

// Starts the server once per case and expects exit code 2 with the case's message somewhere in
// stderr. The cases cover a missing flag, a flag without its value, a port above 65535, a number
// with trailing text ("12x"), an origin without a scheme and an unknown flag.
TEST(TestServer, RefusesMissingAndBadFlagsWithExitCodeTwo) {
  TempDir dir;
  std::string data = (dir.path() / "data").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {{}, "--data-dir is required"},
           {{"--data-dir"}, "--data-dir needs a value"},
           {{"--data-dir", data, "--port", "70000"}, "--port needs a number from 0 to 65535"},
           {{"--data-dir", data, "--port", "12x"}, "--port needs a number from 0 to 65535"},
           {{"--data-dir", data, "--ekinerja-origin", "kinerja.test"},
            "--ekinerja-origin needs an http:// or https:// URL"},
           {{"--data-dir", data, "--verbose"}, "unknown argument \"--verbose\""},
       }) {
    std::vector<std::string> argv = {program("test_server")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess p(argv);
    // A server that wrongly accepted its flags would keep running, so the wait is bounded at 20
    // seconds.
    EXPECT_EQ(p.wait(seconds(20)), 2) << c.message;
    EXPECT_NE(p.stderr_text().find(c.message), std::string::npos) << p.stderr_text();
  }
  // All cases share one data path, so a single check at the end shows that no refused start
  // created the folder.
  EXPECT_FALSE(std::filesystem::exists(data));
}

TEST(FakeExecutables, ServeWhatTheirFlagsSetAndStopCleanlyOnSigterm) {
  ChildProcess ekinerja(
      {program("fake_ekinerja"), "--token", "T1", "--state", "signed-out", "--xsrf", "x/y"});
  std::string origin = "http://127.0.0.1:" + std::to_string(ekinerja.wait_for_port());
  EXPECT_EQ(http("GET", origin + "/api/__echo/a", {{"Authorization", "Bearer T1"}}).status, 200);
  EXPECT_EQ(body_json(http("GET", origin + "/__fake/keycloak/state"))["state"], "signed-out");
  // Changes the sign-in state alone; the two checks that follow show that the xsrf value and the
  // token set by flags survive it.
  auto control = http("POST", origin + "/__fake/control", {{"Content-Type", "application/json"}},
                      R"({"state": "signed-in"})");
  EXPECT_EQ(control.status, 200);
  EXPECT_EQ(body_json(control)["xsrf"], "x/y");
  EXPECT_EQ(body_json(http("GET", origin + "/__fake/keycloak/state"))["token"], "T1");
  auto seen = body_json(http("GET", origin + "/__fake/requests"));
  // Stops the test here if the answer is not a list, before the next line indexes into it.
  ASSERT_TRUE(seen.is_array());
  // The echo call was the first request sent to this process, so it must head the list.
  EXPECT_EQ(seen[0]["target"], "/api/__echo/a");

  ChildProcess sso({program("fake_sso"), "--refresh-token", "R0", "--access-lifetime", "90"});
  std::string sso_origin = "http://localhost:" + std::to_string(sso.wait_for_port());
  auto renew = [&](const std::string& token) {
    return http("POST", sso_origin + "/auth/realms/public-siasn/protocol/openid-connect/token",
                {{"Content-Type", "application/x-www-form-urlencoded"}},
                "grant_type=refresh_token&client_id=si-kinerja&refresh_token=" + token);
  };
  auto renewed = renew("R0");
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(body_json(renewed)["expires_in"], 90);
  // The first renewal used R0 up: sending the same refresh token again must be refused.
  EXPECT_EQ(renew("R0").status, 400);

  // Cross-process: the service fake, told to, accepts what the sign-on fake issued.
  std::string access = body_json(renewed)["access_token"];
  HttpHeaders with_access = {{"Authorization", "Bearer " + access}};
  // The same header is sent before and after the switch, so the change from 401 to 200 can come
  // from acceptSsoTokens alone.
  EXPECT_EQ(http("GET", origin + "/api/__echo/b", with_access).status, 401);
  http("POST", origin + "/__fake/control", {}, R"({"acceptSsoTokens": true})");
  EXPECT_EQ(http("GET", origin + "/api/__echo/b", with_access).status, 200);

  // Exit code 0 shows that the program returned from main after the signal; a process killed by
  // SIGTERM would not report it.
  EXPECT_EQ(ekinerja.stop(), 0);
  EXPECT_EQ(sso.stop(), 0);
}

TEST(FakeExecutables, RefuseBadFlagsWithExitCodeTwo) {
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  // The messages are fragments, matched anywhere in stderr, since the usage text is printed along
  // with them. For "-1", strtoul wraps to the largest unsigned long instead of failing, so a
  // parser built on it, like flag_number, has to refuse the value by its upper bound.
  for (const auto& c : std::vector<Case>{
           {{program("fake_ekinerja"), "--state", "dozing"}, "state must be"},
           {{program("fake_ekinerja"), "--host", "example.org"}, "--host must be"},
           {{program("fake_ekinerja"), "--scenario", "/nonexistent.json"}, "cannot read"},
           {{program("fake_sso"), "--port"}, "--port needs a value"},
           {{program("fake_sso"), "--refresh-lifetime", "-1"}, "--refresh-lifetime needs a number"},
       }) {
    ChildProcess p(c.argv);
    EXPECT_EQ(p.wait(seconds(20)), 2) << c.message;
    EXPECT_NE(p.stderr_text().find(c.message), std::string::npos) << p.stderr_text();
  }
}

}  // namespace
}  // namespace sembrani::fakes
