// The fake Gemini endpoint itself: what it refuses, its queue, its control endpoint, and its
// executable together with the test entry point pointed at it.
#include <gtest/gtest.h>

#include "fakes/fake_test_support.h"
#include "fakes/gemini_fake.h"
#include "support/child_process.h"
#include "support/test_app.h"

namespace sembrani::fakes {
namespace {

using test::body_json;
using test::http;

HttpResponse generate(const FakeGemini& fake, std::optional<std::string> key,
                      const std::string& body = R"({"model": "m", "input": "halo"})") {
  HttpHeaders headers = {{"Content-Type", "application/json"}};
  if (key) headers.push_back({"x-goog-api-key", *key});
  return http("POST", fake.origin() + "/v1/interactions", headers, body);
}

TEST(FakeGemini, RefusesWhatTheServiceRefusesAndAnswersInQueueOrder) {
  FakeGemini fake;
  EXPECT_EQ(generate(fake, std::nullopt).status, 403);
  EXPECT_EQ(generate(fake, "").status, 403);
  EXPECT_EQ(generate(fake, "k", "bukan json").status, 400);
  EXPECT_EQ(generate(fake, "k", R"({"model": "m"})").status, 400);
  EXPECT_EQ(http("GET", fake.origin() + "/v1/interactions").status, 404);
  fake.expect_key("benar");
  auto wrong = generate(fake, "salah");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(body_json(wrong)["error"]["status"], "INVALID_ARGUMENT");

  fake.queue({FakeGemini::output_text_answer("satu"), FakeGemini::rate_limited(300)});
  EXPECT_EQ(body_json(generate(fake, "benar"))["output_text"], "satu");
  auto limited = generate(fake, "benar");
  EXPECT_EQ(limited.status, 429);
  EXPECT_GE(limited.body.size(), 300u);
  auto fallback = body_json(generate(fake, "benar"));  // the default: steps with "OK"
  EXPECT_EQ(fallback["steps"].back()["content"][0]["text"], "OK");

  auto sent = fake.requests();
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent.back().header("x-goog-api-key"), "benar");
  EXPECT_EQ(nlohmann::json::parse(sent.back().body)["input"], "halo");
}

TEST(FakeGemini, ControlTakesAScenarioCheckedWhole) {
  FakeGemini fake;
  HttpHeaders json_type = {{"Content-Type", "application/json"}};
  auto bad =
      http("POST", fake.origin() + "/__fake/control", json_type,
           R"({"answers": [{"reply": "steps", "text": "x"}], "default": {"reply": "nope"}})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(body_json(generate(fake, "k"))["steps"].back()["content"][0]["text"], "OK");
  auto ok = http("POST", fake.origin() + "/__fake/control", json_type,
                 R"({"answers": [{"reply": "array", "text": "a"}],
                     "default": {"status": 200, "json": {"output_text": "d"}},
                     "clearRequests": true})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(body_json(generate(fake, "k"))["steps"].back()["content"][0]["text"], R"(["a"])");
  EXPECT_EQ(body_json(generate(fake, "k"))["output_text"], "d");
  auto listed = body_json(http("GET", fake.origin() + "/__fake/requests"));
  EXPECT_EQ(listed.size(), 2u);
}

TEST(FakeGeminiProgram, ServesTheTestEntryPoint) {
  testing::ChildProcess gemini({std::string(SEMBRANI_TEST_BIN_DIR) + "/fake_gemini", "--reply",
                                "candidates", "--text", "Siap", "--key", "kunci-uji"});
  std::uint16_t gemini_port = gemini.wait_for_port();
  testing::TempDir dir;
  testing::ChildProcess server({std::string(SEMBRANI_TEST_BIN_DIR) + "/test_server", "--data-dir",
                                (dir.path() / "data").string(), "--gemini-origin",
                                "http://127.0.0.1:" + std::to_string(gemini_port) + "/"});
  std::string local = "http://127.0.0.1:" + std::to_string(server.wait_for_port());
  HttpHeaders headers = {
      {"Content-Type", "application/json"}, {"Origin", local}, {"Sec-Fetch-Site", "same-origin"}};
  auto saved = http("POST", local + "/api/settings", headers, R"({"geminiApiKey": "kunci-uji"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  auto tested = http("POST", local + "/api/ai/test", headers, "{}");
  ASSERT_EQ(tested.status, 200) << tested.body;
  EXPECT_EQ(body_json(tested)["reply"], "Siap");
  EXPECT_EQ(tested.body.find("kunci-uji"), std::string::npos);
  server.stop();
  gemini.stop();
}

TEST(FakeGeminiProgram, RefusesAnUnknownReply) {
  testing::ChildProcess p({std::string(SEMBRANI_TEST_BIN_DIR) + "/fake_gemini", "--reply", "nope"});
  EXPECT_EQ(p.wait(std::chrono::seconds(20)), 2);
}

}  // namespace
}  // namespace sembrani::fakes
