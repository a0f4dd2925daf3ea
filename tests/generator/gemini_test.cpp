// Where the AI key and model come from.
#include <gtest/gtest.h>

#include "db/settings.h"
#include "generator/gemini.h"
#include "support/storage_fixture.h"

namespace sembrani::generator {
namespace {

using GeminiConfigTest = testing::StorageTest;

// Checks that gemini_config takes the key from the stored setting first, then from the
// environment, then reports none, and that the model comes from its own setting or a default. The
// fixture's store s_ carries over from step to step, so the order of the writes matters: the
// environment case has to run before a key is stored. The second test pins the list of model ids.
TEST_F(GeminiConfigTest, StoredKeyThenEnvironmentThenNoneWithTheMask) {
  const auto no_key = platform::Environment::fixed({});
  const auto env_key = platform::Environment::fixed({{"GEMINI_API_KEY", "  env-key-ABCD  "}});
  auto none = gemini_config(s_, no_key);
  EXPECT_EQ(none.source, "none");
  EXPECT_EQ(none.key, "");
  EXPECT_EQ(none.mask, "");
  EXPECT_EQ(none.model, "gemini-4-hydrogen");

  // The blanks around the environment value are trimmed before the key and its mask are made; the
  // mask shows the last four characters.
  auto env = gemini_config(s_, env_key);
  EXPECT_EQ(env.source, "env");
  EXPECT_EQ(env.key, "env-key-ABCD");
  EXPECT_EQ(env.mask, "••••ABCD");

  ASSERT_TRUE(db::set_global_setting(s_, db::kGeminiKeySetting, "db-key-WXYZ"));
  auto db = gemini_config(s_, env_key);
  EXPECT_EQ(db.source, "db");
  EXPECT_EQ(db.mask, "••••WXYZ");

  ASSERT_TRUE(db::set_global_setting(s_, db::kGeminiKeySetting, "abc"));
  EXPECT_EQ(gemini_config(s_, env_key).mask, "••••abc");
  ASSERT_TRUE(db::set_global_setting(s_, db::kGeminiKeySetting, "kunci-éèêë"));
  EXPECT_EQ(gemini_config(s_, env_key).mask, "••••éèêë");  // characters, not bytes

  // A model setting of blanks counts as unset, so the default comes back.
  ASSERT_TRUE(db::set_global_setting(s_, db::kGeminiModelSetting, "   "));
  EXPECT_EQ(gemini_config(s_, env_key).model, "gemini-4-hydrogen");
  ASSERT_TRUE(db::set_global_setting(s_, db::kGeminiModelSetting, "gemini-4-argon"));
  EXPECT_EQ(gemini_config(s_, env_key).model, "gemini-4-argon");
}

TEST(GeminiModels, TheFiveIdsInOrderMatchedExactly) {
  EXPECT_EQ(list_gemini_models(),
            (json{"gemini-4-hydrogen", "gemini-3.5-flash-lite", "gemini-3.1-flash-lite",
                  "gemini-4-argon", "gemini-4-carbon"}));
  EXPECT_TRUE(is_supported_gemini_model("gemini-4-carbon"));
  for (const char* bad : {"Gemini-4-carbon", " gemini-4-carbon", "gemini-4", ""})
    EXPECT_FALSE(is_supported_gemini_model(bad)) << bad;
}

}  // namespace
}  // namespace sembrani::generator
