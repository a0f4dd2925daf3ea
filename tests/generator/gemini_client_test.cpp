// The Gemini call and POST /api/ai/test against the fake Gemini endpoint over real HTTP: where
// the key goes (only its header, trimmed, from the store or the environment), which model is
// named, how the answer is read, and each failure the test route answers.
#include <gtest/gtest.h>

#include <atomic>

#include "db/settings.h"
#include "fakes/chromium.h"
#include "fakes/fake_http.h"
#include "generator/gemini_client.h"
#include "support/planner_app.h"
#include "support/test_child.h"

namespace sembrani::generator {
namespace {

using fakes::Answer;
using fakes::FakeGemini;
using testing::PlannerApp;

// The monotonic clock moves 7 ms at every reading, so the route's latency is exactly 7.
Clock stepping_mono() {
  auto ticks = std::make_shared<std::atomic<int>>(0);
  Clock c;
  c.mono = [ticks] { return MonoTime{} + std::chrono::milliseconds(7 * ticks->fetch_add(1)); };
  return c;
}

json answer_json(const Answer& a) {
  return json::parse(a.body);
}

TEST(GeminiAnswerText, TheRulesInTheirOrder) {
  auto steps = [](json list) { return json{{"steps", std::move(list)}}; };
  json text_item = {{"type", "text"}, {"text", " dua "}};
  struct Case {
    const char* name;
    json answer;
    std::optional<std::string> text;  // none: "Respons AI kosong."
  };
  const Case cases[] = {
      {"the last model output, its texts joined",
       steps({{{"type", "model_output"}, {"content", {{{"type", "text"}, {"text", "satu"}}}}},
              {{"type", "model_output"},
               {"content",
                {{{"type", "text"}, {"text", " a"}},
                 {{"type", "image"}},
                 {{"type", "text"}, {"text", "b "}}}}}}),
       "a\nb"},
      {"a last step without text gives the one before",
       steps({{{"type", "model_output"}, {"content", {text_item}}},
              {{"type", "model_output"}, {"content", {{{"type", "image"}, {"text", "x"}}}}},
              {{"type", "thought"}, {"content", {{{"type", "text"}, {"text", "no"}}}}}}),
       "dua"},
      {"a found step of blanks ends the search",
       steps({{{"type", "model_output"}, {"content", {text_item}}},
              {{"type", "model_output"}, {"content", {{{"type", "text"}, {"text", "  "}}}}}}),
       std::nullopt},
      {"no step counts: output_text",
       {{"steps", {{{"type", "Model_Output"}, {"content", {text_item}}}}}, {"output_text", "ot"}},
       "ot"},
      {"output_text of blanks wins over candidates",
       {{"output_text", " "}, {"candidates", {{{"content", {{"parts", {{{"text", "c"}}}}}}}}}},
       std::nullopt},
      {"empty steps: the candidate",
       {{"steps", json::array()},
        {"candidates", {{{"content", {{"parts", {{{"text", " c "}}}}}}}}}},
       "c"},
      {"nothing readable", {{"candidates", {{{"finishReason", "SAFETY"}}}}}, std::nullopt},
      {"not an object", json::array({"x"}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = gemini_answer_text(c.answer);
    if (c.text) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message;
      EXPECT_EQ(*got, *c.text) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().kind, GeminiFailureKind::Empty) << c.name;
      EXPECT_EQ(got.error().message, kGeminiEmpty) << c.name;
    }
  }
  // The fake's own forms read back as their text.
  EXPECT_EQ(gemini_answer_text(answer_json(FakeGemini::steps_answer({"x", "y"}))).value(), "x\ny");
  EXPECT_EQ(gemini_answer_text(answer_json(FakeGemini::output_text_answer("o"))).value(), "o");
  EXPECT_EQ(gemini_answer_text(answer_json(FakeGemini::candidates_answer("c"))).value(), "c");
}

TEST(CutAtCharBoundary, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string out;
  };
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab\xC3\xA9", 3, "ab"},  // é would be cut after its first byte
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"a\xF0\x9F\x98\x80z", 4, "a"},  // a four-byte character
      {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
      {"", 180, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_at_char_boundary(c.text, c.max), c.out) << c.text;
}

class AiTestRoute : public ::testing::Test {
 protected:
  PlannerApp app{stepping_mono()};

  testing::ApiAnswer test(const std::optional<json>& body = json::object()) {
    return app.call("POST", "/api/ai/test", body);
  }
};

TEST_F(AiTestRoute, WithoutKeyAnswers400AndSendsNothing) {
  auto r = test();
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, (json{{"ok", false}, {"error", kGeminiNoKeyForTest}}));
  EXPECT_TRUE(app.gemini.requests().empty());
}

TEST_F(AiTestRoute, SendsTheTrimmedStoredKeyOnlyInItsHeader) {
  app.set_gemini_key("  kunci-rahasia-WXYZ  ");
  auto r = test();
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(
      r.body,
      (json{{"ok", true}, {"model", "gemini-4-hydrogen"}, {"latencyMs", 7}, {"reply", "OK"}}));
  auto sent = app.gemini.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/v1/interactions");
  EXPECT_EQ(sent[0].header("x-goog-api-key"), "kunci-rahasia-WXYZ");
  EXPECT_EQ(json::parse(sent[0].body),
            (json{{"input", kTestPrompt}, {"model", "gemini-4-hydrogen"}}));
  // Nowhere else: not in the address, the body or any other header.
  EXPECT_EQ(sent[0].target.find("kunci"), std::string::npos);
  EXPECT_EQ(sent[0].body.find("kunci"), std::string::npos);
  int carrying = 0;
  for (const auto& [name, value] : sent[0].headers)
    if (value.find("kunci-rahasia") != std::string::npos) ++carrying;
  EXPECT_EQ(carrying, 1);
  // The settings answer shows only the mask.
  auto settings = app.call("GET", "/api/settings");
  EXPECT_EQ(settings.text.find("kunci-rahasia"), std::string::npos);
  EXPECT_EQ(settings.body.value("geminiKeyMask", ""), "••••WXYZ");
}

TEST_F(AiTestRoute, TheModelNamed) {
  app.set_gemini_key("k");
  struct Case {
    std::optional<json> body;
    std::optional<std::string> stored;
    const char* model;
  };
  const Case cases[] = {
      {json{{"model", "gemini-9"}}, std::nullopt, "gemini-4-hydrogen"},  // not allowed: ignored
      {json{{"model", "  gemini-4-argon "}}, std::nullopt, "gemini-4-argon"},
      {json{{"model", ""}}, "gemini-4-carbon", "gemini-4-carbon"},
      {json{{"model", 3}}, "gemini-4-carbon", "gemini-4-carbon"},
      {json::array({"gemini-4-argon"}), "gemini-4-carbon", "gemini-4-carbon"},
      {std::nullopt, "   ", "gemini-4-hydrogen"},  // no body at all; a blank stored model
  };
  for (const auto& c : cases) {
    if (c.stored)
      ASSERT_TRUE(
          db::set_global_setting(app.app->state().storage, db::kGeminiModelSetting, *c.stored));
    app.gemini.clear_requests();
    auto r = test(c.body);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["model"], c.model);
    auto sent = app.gemini.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body)["model"], c.model);
  }
}

TEST_F(AiTestRoute, ALongAnswerIsCutTo80Characters) {
  app.set_gemini_key("k");
  std::string long_text;
  for (int i = 0; i < 100; ++i) long_text += "é";
  app.gemini.queue({FakeGemini::steps_answer({long_text})});
  auto r = test();
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["reply"], long_text.substr(0, 160));  // 80 two-byte characters
}

TEST_F(AiTestRoute, FailuresAnswer502WithTheirMessage) {
  app.set_gemini_key("k");
  // A refusal body whose 180th byte falls inside a two-byte character.
  std::string refusal = std::string(179, 'x') + "é" + std::string(50, 'y');
  std::string long_429 = FakeGemini::rate_limited(600).body;
  struct Case {
    const char* name;
    Answer answer;
    std::string message;
  };
  const Case cases[] = {
      {"429 with a long body", FakeGemini::rate_limited(600),
       "Layanan AI menolak permintaan (kode 429): " + long_429.substr(0, 180)},
      {"a cut at a character boundary", Answer::text(400, refusal),
       "Layanan AI menolak permintaan (kode 400): " + std::string(179, 'x')},
      {"invalid UTF-8 replaced", Answer::text(500, "gagal \xFF!"),
       "Layanan AI menolak permintaan (kode 500): gagal \xEF\xBF\xBD!"},
      {"a refused key", FakeGemini::refused_key(),
       "Layanan AI menolak permintaan (kode 403): " + FakeGemini::refused_key().body},
      {"a blocked answer", FakeGemini::blocked(), kGeminiEmpty},
      {"an empty output", FakeGemini::output_text_answer("   "), kGeminiEmpty},
  };
  for (const auto& c : cases) {
    app.gemini.queue({c.answer});
    auto r = test();
    EXPECT_EQ(r.status, 502) << c.name;
    EXPECT_EQ(r.body, (json{{"ok", false}, {"error", c.message}})) << c.name;
  }
  // A 2xx body that is not JSON: the parser's description.
  app.gemini.queue({Answer::text(200, "<html>bukan json</html>", "text/html")});
  auto r = test();
  EXPECT_EQ(r.status, 502);
  EXPECT_FALSE(r.body.value("error", "").empty());
  EXPECT_EQ(r.body.value("error", "").find("Respons AI kosong"), std::string::npos);
}

TEST_F(AiTestRoute, AKeyThatCannotBeAHeaderValueIsNeverSent) {
  app.set_gemini_key("kunci\r\nX-Injected: 1");
  auto r = test();
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body["error"], kGeminiUnreachable);
  EXPECT_TRUE(app.gemini.requests().empty());
}

TEST(AiTestRouteTransport, NoAnswerWithinTheBoundAndNoServiceFailAlike) {
  // The bound of the whole exchange is the built-in one, shortened here.
  PlannerApp app({}, [](BuiltinSettings& s) { s.gemini_timeout = std::chrono::milliseconds(300); });
  app.set_gemini_key("k");
  Answer slow = FakeGemini::steps_answer({"terlambat"});
  slow.delay = std::chrono::seconds(20);
  app.gemini.queue({slow});
  auto r = app.call("POST", "/api/ai/test", json::object());
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body["error"], kGeminiUnreachable);

  PlannerApp nowhere({}, [](BuiltinSettings& s) {
    s.gemini_origin = "http://127.0.0.1:" + std::to_string(fakes::unused_port());
  });
  nowhere.set_gemini_key("k");
  auto r2 = nowhere.call("POST", "/api/ai/test", json::object());
  EXPECT_EQ(r2.status, 502);
  EXPECT_EQ(r2.body["error"], kGeminiUnreachable);
}

TEST(AiTestRouteEnvironment, TheEnvironmentKeyWhenNoneIsStored) {
  if (!testing::in_test_child()) {
    auto child = testing::rerun_in_child({{"GEMINI_API_KEY", "  env-kunci-1234 "}});
    EXPECT_EQ(child.exit_code, 0) << child.output;
    return;
  }
  PlannerApp app;
  auto r = app.call("POST", "/api/ai/test", json::object());
  ASSERT_EQ(r.status, 200) << r.text;
  auto sent = app.gemini.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("x-goog-api-key"), "env-kunci-1234");
  auto status = app.call("GET", "/api/settings");
  EXPECT_EQ(status.body.value("geminiKeySource", ""), "env");
  EXPECT_EQ(status.text.find("env-kunci"), std::string::npos);
  // A stored key wins.
  app.set_gemini_key("db-kunci");
  app.gemini.clear_requests();
  ASSERT_EQ(app.call("POST", "/api/ai/test", json::object()).status, 200);
  EXPECT_EQ(app.gemini.requests().at(0).header("x-goog-api-key"), "db-kunci");
}

}  // namespace
}  // namespace sembrani::generator
