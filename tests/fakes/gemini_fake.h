// A local stand-in for the Gemini generation endpoint: POST /v1/interactions with the key in
// the x-goog-api-key header and the body {"model", "input"}. Answers come from a queue the test
// scripts (one per request), else the default answer: the answer forms the program reads (steps
// with model output and text items, output_text, candidates) and the ways a real service fails
// (429 with a long body, a refusal of the key, a slow answer, a blocked answer without text).
// Requests without a key, or with another key than the expected one, are refused as the service
// refuses them. Every request is recorded, so tests compare the prompt text and the headers.
// Serves on 127.0.0.1 on its own threads from construction to destruction; usable in-process and
// through the fake_gemini executable.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_http.h"
#include "util/result.h"

namespace sembrani::fakes {

class FakeGemini {
 public:
  explicit FakeGemini(std::string host = "127.0.0.1", std::uint16_t port = 0);
  ~FakeGemini();
  FakeGemini(const FakeGemini&) = delete;
  FakeGemini& operator=(const FakeGemini&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>", what settings.gemini_origin takes.
  std::string origin() const;

  // Answers for the next generation requests, one each, after those already queued.
  void queue(std::vector<Answer> answers);
  // The answer when nothing is queued (at start: steps_answer({"OK"})).
  void set_default(Answer answer);
  // Only this key is accepted (at start: any non-empty key).
  void expect_key(std::optional<std::string> key);

  // The generation requests (POST /v1/interactions and anything else outside /__fake/).
  std::vector<RecordedRequest> requests() const;
  void clear_requests();

  // {"answers": [answers], "default": answer, "expectKey": "K" or null, "clearRequests": true};
  // each answer in the form Answer::from_json reads, or {"reply": "<named reply>", "text"?: "..."}
  // for the named answers below. Checked whole first; nothing applies when a member is wrong. Also
  // taken by POST /__fake/control while running; GET /__fake/requests lists the requests.
  Status load_scenario(const nlohmann::json& scenario);

  // The answer forms.
  static Answer steps_answer(const std::vector<std::string>& texts);
  static Answer output_text_answer(const std::string& text);
  static Answer candidates_answer(const std::string& text);
  // A steps answer whose text is the value in a ```json fence.
  static Answer fenced_json(const nlohmann::json& value);
  // A steps answer with a sentence before and after the value's JSON text.
  static Answer prose_around(const nlohmann::json& value);
  // 429 with a JSON error body of at least `bytes` bytes.
  static Answer rate_limited(std::size_t bytes = 600);
  // 403 PERMISSION_DENIED for the key.
  static Answer refused_key();
  // 200 whose only candidate was blocked: no text anywhere.
  static Answer blocked();
  // Named answers: steps, output-text, candidates, fenced, prose, array, no-rhks, rate-limited,
  // refused, blocked, slow (steps after 5 s); `text` is the answer's text where one is given.
  static Result<Answer> named(const std::string& name, const std::string& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sembrani::fakes
