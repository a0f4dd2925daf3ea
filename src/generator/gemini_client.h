// The one Gemini generation call and the route behind the settings button "Uji Gemini". The
// user's key goes only into the x-goog-api-key header of a request to the built-in Gemini origin
// (BuiltinSettings::gemini_origin); it is never logged and never answered: replies carry at most
// the mask of gemini_config. Safe from any thread holding no lock; the settings store's lock is
// taken only for the two brief reads of gemini_config.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/storage.h"
#include "http/reply.h"
#include "http/request.h"
#include "platform/platform.h"
#include "util/http_client.h"
#include "util/json.h"
#include "util/settings.h"
#include "util/time.h"

namespace sembrani::generator {

inline constexpr const char* kGeminiPath = "/v1/interactions";
inline constexpr const char* kGeminiKeyHeader = "x-goog-api-key";
inline constexpr std::size_t kRefusalBodyBytes = 180;
inline constexpr std::size_t kTestReplyChars = 80;
inline constexpr const char* kTestPrompt = "Balas hanya dengan satu kata: OK";

inline constexpr const char* kGeminiUnreachable =
    "Gagal menghubungi layanan AI Gemini. Periksa koneksi internet Anda.";
inline constexpr const char* kGeminiRefused = "Layanan AI menolak permintaan (kode {}): {}";
inline constexpr const char* kGeminiEmpty = "Respons AI kosong.";
inline constexpr const char* kGeminiNoKeyForTest =
    "Belum ada Kunci AI Gemini. Tempel kunci dulu lalu klik Simpan Pengaturan.";

// Callers decide from the kind; the message is for the user (NoKey's is only a code).
enum class GeminiFailureKind { NoKey, Unreachable, Refused, NotJson, Empty };

struct GeminiFailure {
  GeminiFailureKind kind = GeminiFailureKind::Unreachable;
  std::string message;
};

struct GeminiAnswer {
  std::string text;   // trimmed, never empty
  std::string model;  // the model the request named
};

template <class T>
using GeminiResult = std::expected<T, GeminiFailure>;

// Where a generation call goes and how long it may take: the AI client, the built-in origin, the
// built-in bound of the whole exchange and the program's environment (the key's fallback).
struct GeminiRoad {
  const HttpClient& client;
  std::string origin;
  std::chrono::milliseconds timeout;
  const platform::Environment& environment;
};
// The road of the built-in settings through this client.
GeminiRoad gemini_road(const HttpClient& client, const BuiltinSettings& settings,
                       const platform::Environment& environment);

// What the AI test route works with: the stored key and model, the road, the clock it measures
// the answer's time on.
struct GeminiContext {
  const db::Storage& storage;
  GeminiRoad road;
  const Clock& clock;
};

// The configured key and model (gemini_config, read now), or `model` trimmed when given and not
// blank; callers check it with is_supported_gemini_model first. One POST of {model, input}; no
// retry. A key that cannot travel as a header value fails as a request that cannot be sent,
// before anything leaves.
GeminiResult<GeminiAnswer> gemini_generate(const db::Storage& storage, const GeminiRoad& road,
                                           std::string_view prompt,
                                           const std::optional<std::string>& model);

// The answer text of a 2xx answer: the last "model_output" step with text content, else
// output_text, else the first candidate's first part; trimmed. Blank or none: Empty.
GeminiResult<std::string> gemini_answer_text(const json& answer);

// At most max_bytes bytes of the text, cut back to the end of the last whole character.
std::string cut_at_char_boundary(std::string_view text, std::size_t max_bytes);

// POST /api/ai/test {"model"?}: needs no account. 200 {model, latencyMs, reply (80 characters at
// most)}; no key 400; any other failure 502 with its message.
http::Reply handle_ai_test(const GeminiContext& ctx, const http::Request& req);

}  // namespace sembrani::generator
