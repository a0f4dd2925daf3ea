#include "generator/gemini_client.h"

#include <fmt/format.h>

#include "generator/gemini.h"
#include "util/text.h"

namespace sembrani::generator {

namespace {

std::unexpected<GeminiFailure> gemini_fail(GeminiFailureKind kind, std::string message) {
  return std::unexpected(GeminiFailure{kind, std::move(message)});
}

// A header value libcurl would send as it is: visible ASCII only. A line break in a pasted key
// would otherwise end the header and start another one.
bool sendable_header_value(std::string_view value) {
  for (unsigned char c : value)
    if (c < 0x21 || c > 0x7e) return false;
  return !value.empty();
}

GeminiResult<std::string> trimmed_answer(const std::string& text) {
  std::string out = trim(text);
  if (out.empty()) return gemini_fail(GeminiFailureKind::Empty, kGeminiEmpty);
  return out;
}

}  // namespace

GeminiRoad gemini_road(const HttpClient& client, const BuiltinSettings& settings,
                       const platform::Environment& environment) {
  return {client, settings.gemini_origin, settings.gemini_timeout, environment};
}

std::string cut_at_char_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the first byte of the character that would be cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

GeminiResult<std::string> gemini_answer_text(const json& answer) {
  const json* steps = list_of(answer, "steps");
  if (steps && !steps->empty()) {
    for (auto step = steps->rbegin(); step != steps->rend(); ++step) {
      if (text_of(*step, "type") != "model_output") continue;
      const json* content = list_of(*step, "content");
      if (!content) continue;
      std::string joined;
      bool any = false;
      for (const auto& part : *content) {
        if (text_of(part, "type") != "text") continue;
        auto t = text_of(part, "text");
        if (!t) continue;
        if (any) joined += "\n";
        joined += *t;
        any = true;
      }
      if (any) return trimmed_answer(joined);
    }
  }
  if (auto out = text_of(answer, "output_text")) return trimmed_answer(*out);
  if (answer.is_object() || answer.is_array()) {
    const json* v = nullptr;
    try {
      v = &answer.at(json::json_pointer("/candidates/0/content/parts/0/text"));
    } catch (...) {
      v = nullptr;
    }
    if (v && v->is_string()) return trimmed_answer(v->get<std::string>());
  }
  return gemini_fail(GeminiFailureKind::Empty, kGeminiEmpty);
}

GeminiResult<GeminiAnswer> gemini_generate(const db::Storage& storage, const GeminiRoad& road,
                                           std::string_view prompt,
                                           const std::optional<std::string>& model) {
  GeminiConfig config = gemini_config(storage, road.environment);
  if (config.key.empty()) return gemini_fail(GeminiFailureKind::NoKey, "NO_GEMINI_KEY");
  std::string chosen = config.model;
  if (model && !trim(*model).empty()) chosen = trim(*model);
  if (!sendable_header_value(config.key))
    return gemini_fail(GeminiFailureKind::Unreachable, kGeminiUnreachable);

  HttpRequest request;
  request.method = "POST";
  request.url = road.origin + kGeminiPath;
  request.headers = {{"Content-Type", "application/json"}, {kGeminiKeyHeader, config.key}};
  request.body = dump_compact(json{{"model", chosen}, {"input", std::string(prompt)}});
  request.timeout = road.timeout;
  auto response = road.client.send(request);
  // libcurl's description is not passed on: the user's message is the fixed one, and nothing of
  // the request (its key header included) can reach a reply.
  if (!response) return gemini_fail(GeminiFailureKind::Unreachable, kGeminiUnreachable);

  if (response->status < 200 || response->status > 299) {
    std::string body = cut_at_char_boundary(to_valid_utf8(response->body), kRefusalBodyBytes);
    return gemini_fail(GeminiFailureKind::Refused,
                       fmt::format(kGeminiRefused, response->status, body));
  }
  auto parsed = parse_json_detailed(response->body);
  if (!parsed) return gemini_fail(GeminiFailureKind::NotJson, parsed.error().message);
  auto text = gemini_answer_text(*parsed);
  if (!text) return std::unexpected(text.error());
  return GeminiAnswer{std::move(*text), std::move(chosen)};
}

http::Reply handle_ai_test(const GeminiContext& ctx, const http::Request& req) {
  auto body = http::read_optional_json_body(req);
  if (!body) return std::move(body).error();
  std::optional<std::string> model;
  if (*body) {
    auto m = text_of(**body, "model");
    if (m && !trim(*m).empty() && is_supported_gemini_model(trim(*m))) model = trim(*m);
  }

  MonoTime started = ctx.clock.mono();
  auto answer = gemini_generate(ctx.storage, ctx.road, kTestPrompt, model);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.clock.mono() - started);
  if (!answer) {
    if (answer.error().kind == GeminiFailureKind::NoKey)
      return http::json_error(400, kGeminiNoKeyForTest);
    return http::json_error(502, answer.error().message);
  }
  return http::json_ok({{"model", answer->model},
                        {"latencyMs", elapsed.count()},
                        {"reply", take_chars(answer->text, kTestReplyChars)}});
}

}  // namespace sembrani::generator
