#include "output/agent_dirs.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "output/golden_files.h"
#include "platform/fake_platform.h"

namespace {

// The tree for the AS2 name "ACME01", parents before children, below `prefix`.
std::vector<std::string> Tree(const std::string& prefix) {
  std::vector<std::string> paths;
  for (const char* name :
       {"error", "log", "notice", "pki", "receipt", "inbox", "inbox/ACME01", "inbox/08925485US00",
        "outbox", "outbox/tovak", "outbox/08925485US00", "workorder"}) {
    paths.push_back(prefix + name);
  }
  return paths;
}

TEST(CreateAgentDirs, MakesTheTwelveDirectoriesInOrder) {
  static const struct {
    std::string installDir;
    std::string prefix;
  } kRows[] = {
      {"/agent", "/agent/"},
      {"/", "//"},
      // The current-directory query failed: everything lands below the current directory.
      {"", ""},
  };
  for (const auto& row : kRows) {
    FakePlatform platform;
    EXPECT_TRUE(CreateAgentDirs(platform, "ACME01", row.installDir).empty()) << row.installDir;
    EXPECT_EQ(Tree(row.prefix), platform.dirs_made) << row.installDir;
  }
}

TEST(CreateAgentDirs, NeverCutsALongPath) {
  FakePlatform platform;
  const std::string install_dir = "/" + std::string(198, 'd');
  const std::string as2_name(199, 'N');
  EXPECT_TRUE(CreateAgentDirs(platform, as2_name, install_dir).empty());
  EXPECT_EQ(install_dir + "/inbox/" + as2_name, platform.dirs_made.at(6));
  EXPECT_EQ(install_dir + "/workorder", platform.dirs_made.at(11));
}

TEST(CreateAgentDirs, PartnerNamedInboxTwiceIsNoFailure) {
  FakePlatform platform;
  EXPECT_TRUE(CreateAgentDirs(platform, "08925485US00", "/agent").empty());
  EXPECT_EQ(platform.dirs_made.at(6), platform.dirs_made.at(7));
}

TEST(CreateAgentDirs, ReportsEachFailureAndGoesOn) {
  FakePlatform platform;
  platform.Fail("/agent/pki", EACCES);
  platform.files["/agent/workorder"] = "not a directory";
  EXPECT_EQ((std::vector<std::string>{
                "cannot create directory '/agent/pki': Permission denied",
                "cannot create directory '/agent/workorder': Not a directory",
            }),
            StatusTexts(CreateAgentDirs(platform, "ACME01", "/agent")));
  EXPECT_EQ(Tree("/agent/"), platform.dirs_made);
}

}  // namespace
