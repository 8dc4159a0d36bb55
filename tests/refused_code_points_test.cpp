// The table of refused code points is generated and committed, so that building needs no
// Unicode database. Where the database it was generated from is installed, the committed table
// must be exactly what its script makes of it: a hand edit, or a script changed without
// running it again, shows here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_runner.h"

namespace {

const std::filesystem::path kDatabase = "/usr/share/unicode/UnicodeData.txt";

TEST(RefusedCodePoints, CommittedTableIsTheScriptsOutput) {
  const std::filesystem::path source = ZARN_SOURCE_DIR "/src/model";
  for (const std::filesystem::path& file :
       {kDatabase, kDatabase.parent_path() / "DerivedCoreProperties.txt"}) {
    if (!std::filesystem::exists(file)) {
      GTEST_SKIP() << file << " is missing (Debian package unicode-data)";
    }
  }
  const std::string committed = ReadFile(source / "refused_code_points.cpp");
  const std::string readme = ReadFile(kDatabase.parent_path() / "ReadMe.txt");
  const size_t at = readme.find("for Version ");
  const std::string version =
      at == std::string::npos ? "" : readme.substr(at + 12, readme.find(' ', at + 12) - at - 12);
  if (committed.find(" of Unicode " + version + ".\n") == std::string::npos) {
    GTEST_SKIP() << "the installed database is of Unicode " << version
                 << ", not the one the table was generated from";
  }
  TempDir dir;
  const std::string command = "sh '" + (source / "make_refused_code_points.sh").string() + "' '" +
                              kDatabase.string() + "' > '" + (dir.path() / "table.cpp").string() +
                              "'";
  ASSERT_EQ(0, std::system(command.c_str())) << command;
  EXPECT_EQ(committed, ReadFile(dir.path() / "table.cpp"));
}

}  // namespace
