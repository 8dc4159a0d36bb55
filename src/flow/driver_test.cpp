#include "flow/driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "console/string_console.h"
#include "flow/check.h"
#include "output/golden_files.h"
#include "output/template_text.h"
#include "platform/fake_memory_file_system.h"

namespace {

const std::string kAnswers =
    "ACME01\n1\n203.0.113.5\n4080\n1\n192.168.1.20\n4080\n1\n192.168.1.20\n4081\n"
    "ACME01-Tovak\nACME01-Rararar\nTX\nDallas\nAcme\n";
const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";
const std::string kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";

// What a complete run makes and writes, in order: the tree parents first, then every file, the
// configuration files first, all below the installation directory.
std::vector<std::string> Operations() {
  std::vector<std::string> operations;
  for (const char* dir :
       {"error", "log", "notice", "pki", "receipt", "inbox", "inbox/ACME01", "inbox/08925485US00",
        "outbox", "outbox/tovak", "outbox/08925485US00", "workorder"}) {
    operations.push_back(std::string("mkdir ") + dir);
  }
  operations.push_back("write zarnagent.cfg");
  operations.push_back("write SendToTovakServer.cfg");
  for (const char* file :
       {"test1.wo", "test2.wo", "test3.wo", "test4.wo", "test5.wo", "addkeys.wo", "exportkeys.wo",
        "addkeys2.wo", "exportkeys2.wo", "tovak.wo", "rararar.wo"}) {
    operations.push_back(std::string("write workorder/") + file);
  }
  return operations;
}

// One commit after the whole interview. The installation directory is announced whatever its
// length, and with each byte that would act on the terminal shown as "?"; the next steps name
// it so too.
TEST(RunSetup, AsksEverythingThenCommitsOnce) {
  static const struct {
    std::string current_dir;
    std::string shown;
  } kRows[] = {
      {"/agent", "/agent"},
      {"/" + std::string(299, 'd'), "/" + std::string(299, 'd')},
      {"/srv/\x1b]0;owned\x07"
       "agent",
       "/srv/?]0;owned?agent"},
  };
  for (const auto& row : kRows) {
    StringConsole console(kAnswers);
    MemoryPlatform platform;
    platform.disk().current_dir = row.current_dir;
    EXPECT_EQ(kExitDone, RunSetup(console, platform)) << row.current_dir;
    EXPECT_EQ(Operations(), platform.disk().operations) << row.current_dir;
    EXPECT_EQ(1, platform.disk().locks);
    EXPECT_EQ("", console.errors());
    EXPECT_EQ("", console.unread());
    EXPECT_NE(
        std::string::npos,
        console.output().find(kComplete + "Files and directories:\n  created    zarnagent.cfg\n"));
    EXPECT_TRUE(console.output().starts_with("\nInstalling in - " + row.shown + "\n")) << row.shown;
    EXPECT_NE(std::string::npos, console.output().find("place it in " + row.shown))
        << console.output();
    EXPECT_EQ(std::string::npos, console.output().find('\x1b'));
  }
}

TEST(RunSetup, InputEndingEarlyTouchesNothing) {
  StringConsole console(kAnswers.substr(0, kAnswers.size() - 5));
  MemoryPlatform platform;
  EXPECT_EQ(kExitInputEnded, RunSetup(console, platform));
  EXPECT_EQ(0, platform.disk().locks);
  EXPECT_EQ(
      "\nzarn-setup: input ended before the configuration was complete; nothing was written\n",
      console.errors());
  EXPECT_EQ(std::string::npos, console.output().find("Configuration"));
}

TEST(RunSetup, ADirectoryThatCannotBeWrittenIsSaidBeforeAnyQuestion) {
  StringConsole console(kAnswers);
  MemoryPlatform platform;
  platform.disk().may_only_read = true;
  EXPECT_EQ(kExitIncomplete, RunSetup(console, platform));
  EXPECT_EQ("\nInstalling in - /agent\n", console.output());
  EXPECT_EQ("zarn-setup: cannot write in '/agent': Permission denied\n", console.errors());
  EXPECT_EQ(kAnswers, console.unread());
  EXPECT_EQ(0, platform.disk().locks);
  // The directory's name is another account's to choose: what of it would act on the terminal
  // is "?" in the failure too.
  StringConsole hostile(kAnswers);
  MemoryPlatform named;
  named.disk().may_only_read = true;
  named.disk().current_dir = "/agent\x1b]0;x\x07";
  EXPECT_EQ(kExitIncomplete, RunSetup(hostile, named));
  EXPECT_EQ("zarn-setup: cannot write in '/agent?]0;x?': Permission denied\n", hostile.errors());
}

TEST(RunSetup, ReportsEveryFailureAndReplacesNothing) {
  StringConsole console(kAnswers);
  MemoryPlatform platform;
  StringConsole first(kAnswers);
  ASSERT_EQ(kExitDone, RunSetup(first, platform));
  platform.disk().File("zarnagent.cfg") = "old";
  platform.disk().operations.clear();
  const std::map<std::string, std::string> before = platform.disk().Files();
  platform.disk().Fail("zarnagent.cfg", EACCES);
  platform.disk().Fail("inbox/ACME01", ENOSPC);
  platform.disk().Fail("workorder/tovak.wo", EROFS);
  EXPECT_EQ(kExitIncomplete, RunSetup(console, platform));
  // Decided under the lock, failed there: nothing made.
  EXPECT_EQ(std::vector<std::string>{}, platform.disk().operations);
  EXPECT_EQ(
      "zarn-setup: cannot write 'zarnagent.cfg': Permission denied\n" +
          Native("zarn-setup: cannot create directory 'inbox/ACME01': No space left on device\n"
                 "zarn-setup: cannot write 'workorder/tovak.wo': Read-only file system\n"),
      console.errors());
  EXPECT_TRUE(console.output().ends_with(kIncomplete));
  EXPECT_EQ(before, platform.disk().Files());
}

TEST(RunSetup, SaysWhenAnEditedConfigurationIsKept) {
  for (bool edited : {false, true}) {
    MemoryPlatform platform;
    StringConsole first(kAnswers);
    ASSERT_EQ(kExitDone, RunSetup(first, platform));
    if (edited) platform.disk().File("zarnagent.cfg") += "<command>set -tr600s</command>\r\n";
    StringConsole second(kAnswers);
    ASSERT_EQ(kExitDone, RunSetup(second, platform));
    const std::string kept =
        "\nThe zarnagent.cfg it replaced held other lines; it is kept as zarnagent.cfg.bak\n" +
        kComplete;
    EXPECT_EQ(edited, second.output().find(kept) != std::string::npos) << edited;
    EXPECT_EQ(edited, platform.disk().Exists("zarnagent.cfg.bak")) << edited;
  }
}

// What is never asked comes from the run (the command line or the answer file), else from the
// installation's files, else the placeholders.
TEST(RunSetup, KeepsTheInstallationsUrlsAndCertificateFileUnlessGiven) {
  const std::string kKeptUrl = "https://tovak.example/as2";
  const std::string kGivenUrl = "https://tovak2.example/as2";
  static const struct {
    bool given;
    bool installed;
    std::string url;  // Expected in zarnagent.cfg.
    std::string cert_file;
  } kRows[] = {
      {false, true, kKeptUrl, "rar.cer"},
      {true, true, kGivenUrl, "given.cer"},
      {false, false, std::string(TEST_SERVER_URL), std::string(kPartnerCertFilePlaceholder)},
  };
  for (const auto& row : kRows) {
    MemoryPlatform platform;
    if (row.installed) {
      StringConsole first(kAnswers);
      InstallAnswers answers;
      answers.testServerUrl = kKeptUrl;
      answers.partnerCertificateFile = "rar.cer";
      RunSettings given;
      given.given = {FindAnswerField("test-server-url"), FindAnswerField("partner-certificate-file")};
      ASSERT_EQ(kExitDone, RunSetup(first, platform, answers, given));
    }
    StringConsole console(kAnswers);
    InstallAnswers answers;
    RunSettings settings;
    if (row.given) {
      answers.testServerUrl = kGivenUrl;
      answers.partnerCertificateFile = "given.cer";
      settings.given = {FindAnswerField("test-server-url"),
                        FindAnswerField("partner-certificate-file")};
    }
    ASSERT_EQ(kExitDone, RunSetup(console, platform, answers, settings)) << console.errors();
    const std::string& config = platform.disk().File("zarnagent.cfg");
    EXPECT_NE(std::string::npos, config.find(" " + row.url + " ")) << row.url;
    EXPECT_NE(std::string::npos, config.find("J -fCpki\\" + row.cert_file + "</command>"))
        << row.cert_file;
    // The file replaced was this program's own: no backup.
    EXPECT_FALSE(platform.disk().Exists("zarnagent.cfg.bak")) << row.url;
  }
}

// A kept value the installation holds but the rules refuse is not kept, and the run says so.
TEST(RunSetup, SaysWhenAKeptValueCannotBeReadBack) {
  MemoryPlatform platform;
  StringConsole first(kAnswers);
  ASSERT_EQ(kExitDone, RunSetup(first, platform));
  std::string& config = platform.disk().File("zarnagent.cfg");
  const std::string placeholder = " " + std::string(PARTNER_URL) + " ";
  config.replace(config.find(placeholder), placeholder.size(), " ftp://rar.example/ ");

  StringConsole console(kAnswers);
  ASSERT_EQ(kExitDone, RunSetup(console, platform));
  EXPECT_EQ(
      "zarn-setup: zarnagent.cfg:23: partner-url: Only an http:// or https:// URL is allowed; "
      "the placeholder is written instead\n",
      console.errors());
  EXPECT_NE(std::string::npos, platform.disk().File("zarnagent.cfg").find(placeholder));
  // The refused line was not the program's: the file is kept.
  EXPECT_TRUE(platform.disk().Exists("zarnagent.cfg.bak"));
}

// A check reads again while commits of other runs come alongside its readings, and prints what
// the last reading found, once; after many it says so. Waiting for the lock is said once.
TEST(CheckInstall, ReadsAgainWhileCommitsRunAlongside) {
  MemoryPlatform platform;
  StringConsole install(kAnswers);
  ASSERT_EQ(kExitDone, RunSetup(install, platform));
  StringConsole steady("");
  const int status = CheckInstall(steady, platform, false);
  ASSERT_EQ("", steady.errors());
  const std::string waiting =
      "zarn-setup: a process holds the lock on this directory; waiting for it to finish\n";
  static const struct {
    int readings_changed;
    std::string errors;
  } kRows[] = {
      {3, waiting},
      {1000, waiting + std::string(kChangedWhileRead)},
  };
  for (const auto& row : kRows) {
    // Held at first; then a commit alongside each of so many readings.
    platform.disk().lock_held = {true, false};
    for (int i = 0; i < row.readings_changed; ++i) {
      platform.disk().lock_held.insert(platform.disk().lock_held.end(), {true, false});
    }
    StringConsole console("");
    EXPECT_EQ(status, CheckInstall(console, platform, false)) << row.readings_changed;
    EXPECT_EQ(steady.output(), console.output()) << row.readings_changed;
    EXPECT_EQ(row.errors, console.errors()) << row.readings_changed;
  }
}

}  // namespace
