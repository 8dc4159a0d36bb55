/*
 * Checks the order and names of the directories created, with the paths shown in this platform's
 * separator.
 */
#include "output/agent_dirs.h"

#include <gtest/gtest.h>

#include "output/golden_files.h"

namespace {

// Returns the entries made for the standard answers with the given AS2 name.
std::vector<std::string> Dirs(const std::string& as2Name) {
  InstallAnswers answers = StandardFields();
  answers.as2Name = as2Name;
  InstallSet set;
  CreateAgentDirs(answers, set);
  return OperationsOf(set);
}

TEST(CreateAgentDirs, MakesTheTwelveDirectoriesParentsFirst) {
  std::vector<std::string> expected;
  for (const char* name :
       {"error", "log", "notice", "pki", "receipt", "inbox", "inbox/ACME01", "inbox/08925485US00",
        "outbox", "outbox/tovak", "outbox/08925485US00", "workorder"}) {
    expected.push_back("mkdir " + Native(name));
  }
  EXPECT_EQ(expected, Dirs("ACME01"));
}

// A 199-byte AS2 name, the longest answer, appears whole in the seventh entry, its inbox
// subdirectory.
TEST(CreateAgentDirs, NeverCutsALongName) {
  const std::string as2_name(199, 'N');
  EXPECT_EQ("mkdir " + Native("inbox/" + as2_name), Dirs(as2_name).at(6));
}

}  // namespace
