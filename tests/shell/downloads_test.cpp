/*
 * Checks that a suggested download name is reduced to a plain, visible file name, and that the
 * path chosen for it is not yet taken.
 */
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.h"

namespace sembrani::shell {
namespace {

TEST(DownloadName, StaysInsideTheFolderAndVisible) {
  struct Case {
    std::string_view in, out;
  };
  // Folders and leading dots are dropped, and `unduhan` stands in when nothing is left. The two
  // UTF-8 bytes of `é` become two underscores.
  for (auto [in, out] :
       {Case{"Rekap SKP 2026.csv", "Rekap SKP 2026.csv"}, Case{"../../etc/passwd", "passwd"},
        Case{"..\\win.ini", "win.ini"}, Case{".bashrc", "bashrc"}, Case{"a/..", "unduhan"},
        Case{"", "unduhan"}, Case{"skp_ab12;rm -rf.json", "skp_ab12_rm -rf.json"},
        Case{"Profil \xc3\xa9.pdf", "Profil __.pdf"}, Case{"\x01\x02", "unduhan"}})
    EXPECT_EQ(sanitize_download_name(in), out) << in;
  std::string longname = std::string(300, 'a') + ".pdf";
  // The stem is shortened and the extension kept: 146 + 4 = 150 bytes.
  EXPECT_EQ(sanitize_download_name(longname), std::string(146, 'a') + ".pdf");
}

TEST(DownloadName, NeverNamesAnExistingFile) {
  testing::TempDir dir;
  EXPECT_EQ(unique_download_path(dir.path(), "rekap.csv"), dir.path() / "rekap.csv");
  std::ofstream(dir.path() / "rekap.csv") << "1";
  std::ofstream(dir.path() / "rekap (1).csv") << "2";
  EXPECT_EQ(unique_download_path(dir.path(), "rekap.csv"), dir.path() / "rekap (2).csv");
  std::ofstream(dir.path() / "README") << "3";
  // Without an extension the number goes at the end.
  EXPECT_EQ(unique_download_path(dir.path(), "README"), dir.path() / "README (1)");
}

}  // namespace
}  // namespace sembrani::shell
