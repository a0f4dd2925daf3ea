// Reading an answer that should be JSON, and the employee context lines of a stored profile.
#include <gtest/gtest.h>

#include "generator/ai_prompt.h"

namespace sembrani::generator {
namespace {

TEST(ParseAiJson, FencesProseAndFailures) {
  struct Case {
    const char* text;
    std::optional<json> value;
  };
  const Case cases[] = {
      {R"({"a": 1})", json{{"a", 1}}},
      {"```json\n{\"a\": 1}\n```", json{{"a", 1}}},
      {"  ```\n[1, 2]\n```  ", json::array({1, 2})},
      // No line break: nothing is dropped before the closing fence, and the braces are found.
      {"```json {\"a\": 1}```", json{{"a", 1}}},
      {"```{\"a\": [1]}```", json{{"a", {1}}}},
      {"```[1, 2]```", std::nullopt},
      {"Berikut: {\"a\": {\"b\": 2}} semoga membantu", json{{"a", {{"b", 2}}}}},
      {"teks } lalu {", std::nullopt},
      {"[1, 2]", json::array({1, 2})},
      {"tidak ada", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ai_json(c.text), c.value) << c.text;
}

TEST(AiPromptContext, TextMembersThenTrueFlags) {
  json profile = {{"jabatan", " Guru "},   {"jenis_jabatan", ""},  {"unit_kerja", 5},
                  {"unor_induk", "Dinas"}, {"instansi", "Pemkab"}, {"is_guru", true},
                  {"is_kadis", "true"},    {"is_rangkap", 1}};
  std::vector<std::string> want = {
      "Jabatan pegawai: Guru", "Unit induk: Dinas", "Instansi: Pemkab",
      "Konteks khusus: Guru/Pendidik — gunakan istilah modul ajar, asesmen, refleksi "
      "pembelajaran, dan Ruang GTK."};
  EXPECT_EQ(ai_prompt_context(profile), want);
  EXPECT_TRUE(ai_prompt_context(json::array({profile})).empty());
}

}  // namespace
}  // namespace sembrani::generator
