/*
 * Imitates a text generation API: a POST to the generation path is checked for key and body and
 * then gets the next queued answer, or the fallback once the queue is empty. Tests set it up
 * through the methods directly, or through a scenario object given to load_scenario or posted to
 * the control path. The answer builders produce the reply shapes and failures a client has to cope
 * with, and named maps scenario words to them. One mutex guards queue, fallback and key, as the
 * server calls in from several threads.
 */
#include "fakes/gemini_fake.h"

#include <deque>
#include <mutex>

namespace sembrani::fakes {

namespace {

using nlohmann::json;

constexpr const char* kPath = "/v1/interactions";

// "code" in the body repeats the HTTP status as a number, while "status" carries the symbolic
// name.
Answer google_error(int status, const char* code, const std::string& message) {
  return Answer::json(status,
                      {{"error", {{"code", status}, {"message", message}, {"status", code}}}});
}

// An object with "reply" picks a ready-made answer by name, with "text" defaulting to "OK";
// anything else is read as a literal answer, and from_json refuses it if it is not an object.
Result<Answer> answer_of(const json& form) {
  if (form.is_object() && form.contains("reply")) {
    if (!form["reply"].is_string()) return fail("reply must be a text");
    std::string text = form.value("text", std::string("OK"));
    return FakeGemini::named(form["reply"].get<std::string>(), text);
  }
  return Answer::from_json(form);
}

}  // namespace

struct FakeGemini::Impl {
  mutable std::mutex mu;
  std::deque<Answer> queue;
  Answer fallback = steps_answer({"OK"});
  std::optional<std::string> key;
  std::unique_ptr<FakeHttpServer> server;

  // Checks run in the order key present, key correct, body valid. A request that fails one of them
  // takes nothing from the queue, so the queued answers remain for the requests that pass.
  Answer generate(const RecordedRequest& r) {
    auto sent = r.header("x-goog-api-key");
    std::lock_guard lock(mu);
    if (!sent || sent->empty())
      return google_error(403, "PERMISSION_DENIED",
                          "Method doesn't allow unregistered callers. Please use API Key.");
    if (key && *sent != *key)
      return google_error(400, "INVALID_ARGUMENT",
                          "API key not valid. Please pass a valid API key.");
    json body = json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("model") ||
        !body["model"].is_string() || !body.contains("input") || !body["input"].is_string())
      return google_error(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
    // The fallback is copied and not used up, so it can answer any number of requests.
    if (queue.empty()) return fallback;
    Answer a = std::move(queue.front());
    queue.pop_front();
    return a;
  }

  // The two control paths come before the generation path and need no API key. mu must not be held
  // here, because load_scenario locks it again through the setters.
  Answer dispatch(FakeGemini& self, const RecordedRequest& r) {
    std::string path = "/" + r.path();
    if (path == "/__fake/control" && r.method == "POST") {
      json scenario = json::parse(r.body, nullptr, false);
      if (scenario.is_discarded()) return Answer::json(400, {{"error", "not JSON"}});
      if (auto done = self.load_scenario(scenario); !done)
        return Answer::json(400, {{"error", done.error()}});
      return Answer::json(200, {{"ok", true}});
    }
    if (path == "/__fake/requests" && r.method == "GET") {
      json list = json::array();
      for (const auto& q : self.requests()) list.push_back(q.to_json());
      return Answer::json(200, list);
    }
    if (path == kPath && r.method == "POST") return generate(r);
    return google_error(404, "NOT_FOUND", "Not found.");
  }
};

FakeGemini::FakeGemini(std::string host, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  // Created last, since the server accepts requests from its construction on and its threads work
  // with the rest of Impl. The callback holds this, so the object must outlive the server.
  impl_->server = std::make_unique<FakeHttpServer>(
      std::move(host), port,
      [this](const RecordedRequest& r) { return impl_->dispatch(*this, r); });
}

FakeGemini::~FakeGemini() {
  // Stops and joins the server's threads first, while the state that dispatch uses still exists.
  impl_->server.reset();
}

std::uint16_t FakeGemini::port() const {
  return impl_->server->port();
}

std::string FakeGemini::origin() const {
  return impl_->server->origin();
}

void FakeGemini::queue(std::vector<Answer> answers) {
  std::lock_guard lock(impl_->mu);
  for (auto& a : answers) impl_->queue.push_back(std::move(a));
}

void FakeGemini::set_default(Answer answer) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(answer);
}

// Without a value, any non-empty key is accepted; a request without a key is refused either way.
void FakeGemini::expect_key(std::optional<std::string> key) {
  std::lock_guard lock(impl_->mu);
  impl_->key = std::move(key);
}

std::vector<RecordedRequest> FakeGemini::requests() const {
  std::vector<RecordedRequest> out;
  // Leaves out the control calls, so tests see the client's own requests. path() has no leading
  // slash, hence the prefix "__fake/". The list is already a copy, so its elements can be moved
  // out.
  for (auto& r : impl_->server->requests())
    if (!r.path().starts_with("__fake/")) out.push_back(std::move(r));
  return out;
}

void FakeGemini::clear_requests() {
  impl_->server->clear_requests();
}

// Reads and checks the answers, the default and the key's type before changing anything, so a
// scenario refused with an error leaves the fake as it was. Answers are added behind those already
// queued; an absent "default" or "expectKey" keeps the current setting.
Status FakeGemini::load_scenario(const json& scenario) {
  if (!scenario.is_object()) return fail("the scenario must be an object");
  std::vector<Answer> answers;
  std::optional<Answer> fallback;
  if (scenario.contains("answers")) {
    if (!scenario["answers"].is_array()) return fail("answers must be a list");
    for (const auto& form : scenario["answers"]) {
      auto a = answer_of(form);
      if (!a) return fail("answers: " + a.error());
      answers.push_back(std::move(*a));
    }
  }
  if (scenario.contains("default")) {
    auto a = answer_of(scenario["default"]);
    if (!a) return fail("default: " + a.error());
    fallback = std::move(*a);
  }
  if (scenario.contains("expectKey") && !scenario["expectKey"].is_string() &&
      !scenario["expectKey"].is_null())
    return fail("expectKey must be a text or null");
  if (scenario.value("clearRequests", false)) clear_requests();
  queue(std::move(answers));
  if (fallback) set_default(std::move(*fallback));
  // A text sets the required key, and null removes the requirement.
  if (scenario.contains("expectKey"))
    expect_key(scenario["expectKey"].is_string()
                   ? std::optional<std::string>(scenario["expectKey"].get<std::string>())
                   : std::nullopt);
  return {};
}

// Puts a user_input step before the model_output step, so a client has to choose by type and not
// take the first text. Each entry of texts becomes its own content part, which lets a test split a
// reply.
Answer FakeGemini::steps_answer(const std::vector<std::string>& texts) {
  json content = json::array();
  for (const auto& t : texts) content.push_back({{"type", "text"}, {"text", t}});
  return Answer::json(
      200, {{"id", "interaction-1"},
            {"status", "completed"},
            {"steps",
             json::array({{{"type", "user_input"},
                           {"content", json::array({{{"type", "text"}, {"text", "(prompt)"}}})}},
                          {{"type", "model_output"}, {"content", content}}})}});
}

Answer FakeGemini::output_text_answer(const std::string& text) {
  return Answer::json(200, {{"id", "interaction-1"}, {"output_text", text}});
}

Answer FakeGemini::candidates_answer(const std::string& text) {
  return Answer::json(
      200,
      {{"candidates",
        json::array({{{"content", {{"parts", json::array({{{"text", text}}})}, {"role", "model"}}},
                      {"finishReason", "STOP"}}})}});
}

// Wraps the JSON in a Markdown code fence, for clients that must strip it before parsing.
Answer FakeGemini::fenced_json(const json& value) {
  return steps_answer({"```json\n" + value.dump(2) + "\n```"});
}

Answer FakeGemini::prose_around(const json& value) {
  return steps_answer({"Berikut usulan yang Anda minta:\n" + value.dump() +
                       "\nSemoga membantu, silakan sesuaikan."});
}

// Appends whole sentences of 48 characters until the message has at least the given size: 100
// bytes take three of them, 144 characters, and 0 leaves the message empty.
Answer FakeGemini::rate_limited(std::size_t bytes) {
  std::string detail = "Resource has been exhausted (e.g. check quota). ";
  std::string message;
  while (message.size() < bytes) message += detail;
  return google_error(429, "RESOURCE_EXHAUSTED", message);
}

Answer FakeGemini::refused_key() {
  return google_error(403, "PERMISSION_DENIED", "The caller does not have permission.");
}

// Answers 200 with a candidate that has no content, so a client cannot detect this case by the
// status code.
Answer FakeGemini::blocked() {
  return Answer::json(200, {{"candidates", json::array({{{"finishReason", "SAFETY"}}})},
                            {"promptFeedback", {{"blockReason", "SAFETY"}}}});
}

Result<Answer> FakeGemini::named(const std::string& name, const std::string& text) {
  if (name == "steps") return steps_answer({text});
  if (name == "output-text") return output_text_answer(text);
  if (name == "candidates") return candidates_answer(text);
  if (name == "fenced") return fenced_json({{"rhks", json::array()}, {"text", text}});
  if (name == "prose") return prose_around({{"rhks", json::array()}, {"text", text}});
  // Valid JSON whose top level is a list, for clients that expect an object.
  if (name == "array") return steps_answer({json::array({text}).dump()});
  // A valid object without the "rhks" field that the fenced and prose replies carry.
  if (name == "no-rhks") return steps_answer({json{{"usulan", text}}.dump()});
  if (name == "rate-limited") return rate_limited();
  if (name == "refused") return refused_key();
  if (name == "blocked") return blocked();
  if (name == "slow") {
    Answer a = steps_answer({text});
    // The server waits out the five seconds, and its destructor cuts them short, so a test that
    // ends early is not held up.
    a.delay = std::chrono::seconds(5);
    return a;
  }
  return fail("unknown reply \"" + name + "\"");
}

}  // namespace sembrani::fakes
