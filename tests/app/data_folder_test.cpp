#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "app/run.h"
#include "platform/platform.h"
#include "support/helpers.h"
#include "support/test_app.h"

namespace sembrani::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Makes program/data exist but refuse new files. Permissions do not stop root, so a folder in
// the probe's place does the same for every user.
void make_data_unwritable(const fs::path& program) {
  fs::create_directories(program / "data");
  if (::geteuid() == 0)
    fs::create_directories(program / "data" / ".write-probe");
  else
    fs::permissions(program / "data", fs::perms::owner_read | fs::perms::owner_exec);
}

TEST(DataFolder, ChoiceFollowsWhatTheFoldersAllow) {
  struct Case {
    const char* name;
    bool data_writable;
    bool user_folder;
    const char* expected_base;  // relative to the case's temp folder
  };
  const Case cases[] = {
      {"program folder writable", true, true, "program"},
      {"data creatable but not writable", false, true, "user/Sembrani"},
      {"per-user folder missing", false, false, "tmp/Sembrani"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::path program = dir.path() / "program";
    fs::create_directories(program);
    if (!c.data_writable) make_data_unwritable(program);
    auto user = [&]() -> std::optional<fs::path> {
      if (!c.user_folder) return std::nullopt;
      return dir.path() / "user";
    };
    auto temp = [&]() -> std::optional<fs::path> { return dir.path() / "tmp"; };

    Folders f = choose_data_folder(program, user, temp);
    EXPECT_EQ(f.base, dir.path() / c.expected_base) << c.name;
    EXPECT_EQ(f.data, f.base / "data") << c.name;
    EXPECT_TRUE(fs::is_directory(f.data)) << c.name;
    EXPECT_EQ(testing::file_mode(f.data), 0700u) << c.name;
    if (c.data_writable) {
      EXPECT_FALSE(fs::exists(program / "data" / ".write-probe")) << c.name;
    }
  }
}

TEST(DataFolder, PrivateTempFolderBelongsToTheUserAlone) {
  TempDir dir;
  const auto env = platform::Environment::fixed({{"TMPDIR", dir.path().string()}});
  auto first = platform::private_temp_dir(env);
  ASSERT_TRUE(first);
  EXPECT_EQ(testing::file_mode(*first), 0700u);
  fs::permissions(*first, fs::perms::all);  // someone widened it: it is narrowed again
  EXPECT_EQ(platform::private_temp_dir(env), first);
  EXPECT_EQ(testing::file_mode(*first), 0700u);

  // A link planted where the folder should be is never followed.
  fs::remove_all(*first);
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", *first);
  EXPECT_EQ(platform::private_temp_dir(env), std::nullopt);
}

TEST(DataFolder, PerUserFolderComesFromAbsoluteVariablesOnly) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, fs::path("/x/data")},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, fs::path("/home/u/.local/share")},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, fs::path("/home/u/.local/share")},
      {{{"HOME", "home/u"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto env = platform::Environment::fixed(c.env);
    EXPECT_EQ(platform::user_data_dir(env), c.expected)
        << (c.env.empty() ? "" : c.env.begin()->first + "=" + c.env.begin()->second);
  }
}

}  // namespace
}  // namespace sembrani::app
