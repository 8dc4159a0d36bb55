#include "flow/driver.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "console/string_console.h"
#include "platform/fake_platform.h"

namespace {

const std::string kAnswers =
    "ACME01\n1\n203.0.113.5\n4080\n1\n192.168.1.20\n4080\n1\n192.168.1.20\n4081\n"
    "ACME01-Tovak\nACME01-Rararar\nTX\nDallas\nAcme\n";
const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";
const std::string kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";

// What a complete run asks of the platform, in order, below `prefix`.
std::vector<std::string> Operations(const std::string& prefix) {
  std::vector<std::string> operations = {"write zarnagent.cfg", "write SendToTovakServer.cfg"};
  for (const char* dir :
       {"error", "log", "notice", "pki", "receipt", "inbox", "inbox/ACME01", "inbox/08925485US00",
        "outbox", "outbox/tovak", "outbox/08925485US00", "workorder"}) {
    operations.push_back("mkdir " + prefix + dir);
  }
  for (const char* file :
       {"test1.wo", "test2.wo", "test3.wo", "test4.wo", "test5.wo", "addkeys.wo", "exportkeys.wo",
        "addkeys2.wo", "exportkeys2.wo", "tovak.wo", "rararar.wo"}) {
    operations.push_back("write " + prefix + "workorder/" + file);
  }
  return operations;
}

// The configuration files go into the current directory before any directory is made, and the
// tree before the work orders. A current directory too long for a field is reported and every
// path is then relative.
TEST(RunSetup, AsksEverythingThenWritesInOrder) {
  static const struct {
    std::string current_dir;
    std::string prefix;
    std::string errors;
  } kRows[] = {
      {"/agent", "/agent/", ""},
      {"/" + std::string(198, 'd'), "/" + std::string(198, 'd') + "/", ""},
      {"/" + std::string(199, 'd'), "", "_getcwd error: Numerical result out of range\n"},
  };
  for (const auto& row : kRows) {
    StringConsole console(kAnswers);
    FakePlatform platform;
    platform.current_dir = row.current_dir;
    EXPECT_EQ(kExitDone, RunSetup(console, platform)) << row.current_dir;
    EXPECT_EQ(Operations(row.prefix), platform.operations) << row.current_dir;
    EXPECT_EQ(row.errors, console.errors());
    EXPECT_EQ("", console.unread());
    EXPECT_NE(std::string::npos, console.output().find(kComplete + "Next steps:\n"));
    EXPECT_EQ(row.errors.empty(),
              console.output().starts_with("\nInstalling in - " + row.current_dir + "\n"));
  }
}

TEST(RunSetup, InputEndingEarlyTouchesNothing) {
  StringConsole console(kAnswers.substr(0, kAnswers.size() - 5));
  FakePlatform platform;
  EXPECT_EQ(kExitInputEnded, RunSetup(console, platform));
  EXPECT_TRUE(platform.operations.empty());
  EXPECT_EQ(
      "\nzarn-setup: input ended before the configuration was complete; nothing was written\n",
      console.errors());
  EXPECT_EQ(std::string::npos, console.output().find("Configuration"));
}

TEST(RunSetup, ReportsEachFailureAndStillRunsEveryStep) {
  StringConsole console(kAnswers);
  FakePlatform platform;
  platform.Fail("zarnagent.cfg", EACCES);
  platform.Fail("/agent/inbox/ACME01", ENOSPC);
  platform.Fail("/agent/workorder/tovak.wo", EROFS);
  EXPECT_EQ(kExitIncomplete, RunSetup(console, platform));
  EXPECT_EQ(Operations("/agent/"), platform.operations);
  EXPECT_EQ(
      "zarn-setup: cannot write 'zarnagent.cfg': Permission denied\n"
      "zarn-setup: cannot create directory '/agent/inbox/ACME01': No space left on device\n"
      "zarn-setup: cannot write '/agent/workorder/tovak.wo': Read-only file system\n",
      console.errors());
  EXPECT_TRUE(console.output().ends_with(kIncomplete));
}

}  // namespace
