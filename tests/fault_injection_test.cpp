// Hostile trees and faults injected on the real file system and on standard input. A run that
// meets any of them names each failure, replaces no file, follows no link out of its directory,
// and leaves no temporary file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
const std::string kOld = "old contents, kept whole\r\n";
const std::string kInputEnded =
    "\nzarn-setup: input ended before the configuration was complete; nothing was written\n";
const std::string kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";
const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";

// Every file below `dir` with its contents; a link shows as "-> target".
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& entry : ListTree(dir)) {
    const fs::path path = dir / entry;
    if (fs::is_symlink(fs::symlink_status(path))) {
      files[entry] = "-> " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(fs::symlink_status(path))) {
      files[entry] = ReadFile(path);
    }
  }
  return files;
}

bool HasTemporaryFile(const fs::path& dir) {
  for (const std::string& entry : ListTree(dir)) {
    if (fs::path(entry).filename().string().rfind(".zarn-setup-", 0) == 0) return true;
  }
  return false;
}

// A site that an earlier run configured, beside a directory of someone else's that no run may
// touch: <root>/site and <root>/outside.
struct Site {
  TempDir root;
  fs::path site() const { return root.path() / "site"; }
  fs::path outside() const { return root.path() / "outside"; }
};

struct Hostile {
  const char* name;
  std::function<void(const Site&)> plant;  // Runs after a first, clean run.
  std::string errors;                      // Standard error, exactly.
  // Links to files (Wine shows them as the files), FIFOs, device nodes, file-size limits.
  bool posix_only = false;
  std::function<void(RunOptions&)> options = [](RunOptions&) {};
  bool needs_root = false;
};

// The second run gives other answers; whatever stands in its way, it replaces no file of the
// first run's, changes nothing outside, and leaves no temporary file.
TEST(FaultInjection, HostileTreesReplaceNothingAndTouchNothingOutside) {
  const std::string kLinkRefused = "Is a symbolic link, which is not followed";
  const std::vector<Hostile> cases = {
      {"configuration file is a link out",
       [](const Site& s) {
         fs::remove(s.site() / "zarnagent.cfg");
         fs::create_symlink(s.outside() / "secret", s.site() / "zarnagent.cfg");
       },
       "zarn-setup: cannot write 'zarnagent.cfg': " + kLinkRefused + "\n", /*posix_only=*/true},
      {"work order links to the configuration",
       [](const Site& s) {
         fs::remove(s.site() / "workorder" / "rararar.wo");
         fs::create_symlink("../zarnagent.cfg", s.site() / "workorder" / "rararar.wo");
       },
       "zarn-setup: cannot write 'workorder/rararar.wo': " + kLinkRefused + "\n",
       /*posix_only=*/true},
      {"work-order directory is a link out",
       [](const Site& s) {
         fs::rename(s.site() / "workorder", s.root.path() / "workorder.old");
         fs::create_directory_symlink(s.outside(), s.site() / "workorder");
       },
       [] {
         std::string errors =
             "zarn-setup: cannot create directory 'workorder': Is a symbolic "
             "link, which is not followed\n";
         for (const char* name :
              {"test1.wo", "test2.wo", "test3.wo", "test4.wo", "test5.wo", "addkeys.wo",
               "exportkeys.wo", "addkeys2.wo", "exportkeys2.wo", "tovak.wo", "rararar.wo"}) {
           errors += "zarn-setup: cannot write '" +
                     ShownRelative(std::string("workorder/") + name) +
                     "': Is a symbolic link, which is not followed\n";
         }
         return errors;
       }()},
      {"inbox is a link out",
       [](const Site& s) {
         fs::remove_all(s.site() / "inbox");
         fs::create_directory_symlink(s.outside(), s.site() / "inbox");
       },
       "zarn-setup: cannot create directory 'inbox': " + kLinkRefused +
           "\n"
           "zarn-setup: cannot create directory '" +
           ShownRelative("inbox/OTHER02") + "': " + kLinkRefused +
           "\n"
           "zarn-setup: cannot create directory '" +
           ShownRelative("inbox/08925485US00") + "': " + kLinkRefused + "\n"},
      {"pairing file is a FIFO",
       [](const Site& s) {
         fs::remove(s.site() / "SendToTovakServer.cfg");
         mkfifo((s.site() / "SendToTovakServer.cfg").c_str(), 0644);
       },
       "zarn-setup: cannot write 'SendToTovakServer.cfg': Not a regular file\n",
       /*posix_only=*/true},
      {"configuration file is a device node",
       [](const Site& s) {
         fs::remove(s.site() / "zarnagent.cfg");
         mknod((s.site() / "zarnagent.cfg").c_str(), S_IFCHR | 0666, makedev(1, 3));
       },
       "zarn-setup: cannot write 'zarnagent.cfg': Not a regular file\n", /*posix_only=*/true,
       [](RunOptions&) {}, /*needs_root=*/true},
      {"directory in a work order's place",
       [](const Site& s) {
         fs::remove(s.site() / "workorder" / "test1.wo");
         fs::create_directory(s.site() / "workorder" / "test1.wo");
       },
       "zarn-setup: cannot write '" + ShownRelative("workorder/test1.wo") + "': Is a directory\n"},
      {"file in the work-order directory's place",
       [](const Site& s) {
         fs::rename(s.site() / "workorder", s.root.path() / "workorder.old");
         WriteFile(s.site() / "workorder", kOld);
       },
       [] {
         std::string errors = "zarn-setup: cannot create directory 'workorder': Not a directory\n";
         for (const char* name :
              {"test1.wo", "test2.wo", "test3.wo", "test4.wo", "test5.wo", "addkeys.wo",
               "exportkeys.wo", "addkeys2.wo", "exportkeys2.wo", "tovak.wo", "rararar.wo"}) {
           errors += "zarn-setup: cannot write '" +
                     ShownRelative(std::string("workorder/") + name) + "': Not a directory\n";
         }
         return errors;
       }()},
      {"file-size limit", [](const Site&) {},
       "zarn-setup: cannot write 'zarnagent.cfg': File too large\n"
       "zarn-setup: cannot write 'SendToTovakServer.cfg': File too large\n",
       /*posix_only=*/true,
       // Both configuration files outgrow the limit; the work orders stay below it.
       [](RunOptions& options) { options.file_size_limit = 512; }},
  };

  std::string skipped;
  for (const Hostile& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    if (hostile.needs_root && geteuid() != 0) {
      skipped += std::string(skipped.empty() ? "" : ", ") + hostile.name;
      continue;
    }
    if (hostile.posix_only && ProgramIsWindows()) {
      skipped += std::string(skipped.empty() ? "" : ", ") + hostile.name;
      continue;
    }
    Site s;
    fs::create_directory(s.site());
    fs::create_directory(s.outside());
    WriteFile(s.outside() / "secret", kOld);
    ASSERT_EQ(0, RunProgram(s.site(), StandardAnswers()).status);
    hostile.plant(s);
    const std::map<std::string, std::string> before = Files(s.root.path());

    RunOptions options;
    options.input = StandardAnswers("OTHER02");
    hostile.options(options);
    RunResult run = RunProgram(s.site(), options);

    EXPECT_EQ(2, run.status);
    EXPECT_EQ(AsPrinted(hostile.errors), run.err);
    EXPECT_TRUE(run.out.ends_with(AsPrinted(kIncomplete)));
    // Every file as it was (the new answers name OTHER02 nowhere), nothing new but directories.
    EXPECT_EQ(before, Files(s.root.path()));
    EXPECT_FALSE(HasTemporaryFile(s.root.path()));
  }
  if (!skipped.empty()) GTEST_SKIP() << "needs root, or POSIX, not run: " << skipped;
}

TEST(FaultInjection, ALinkToADirectoryThatOnlyNeedsToExistIsKept) {
  Site s;
  fs::create_directory(s.site());
  fs::create_directory(s.outside());
  fs::create_directory_symlink(s.outside(), s.site() / "log");
  RunResult run = RunProgram(s.site(), StandardAnswers());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(fs::is_symlink(s.site() / "log"));
  EXPECT_TRUE(ListTree(s.outside()).empty());
}

TEST(FaultInjection, ReadOnlyWorkOrderOfAnotherUserReplacesNothing) {
  TempDir dir;
  ASSERT_EQ(0, RunProgram(dir.path(), StandardAnswers()).status);
  const fs::path order = dir.path() / "workorder" / "tovak.wo";
  RunOptions options;
  options.input = StandardAnswers("OTHER02");
  // Root may write anything: the POSIX program runs as an unprivileged user who owns the
  // directories but not the work order. Wine shows a file without write permission as read-only,
  // which the Windows program must heed whoever runs it.
  if (geteuid() == 0 && !ProgramIsWindows()) {
    for (const std::string& entry : ListTree(dir.path())) {
      if (entry != "workorder/tovak.wo") {
        ASSERT_EQ(0, lchown((dir.path() / entry).c_str(), kNobody, kNobody));
      }
    }
    ASSERT_EQ(0, chown(dir.path().c_str(), kNobody, kNobody));
    options.user = kNobody;
  } else {
    ASSERT_EQ(0, chmod(order.c_str(), 0444));
  }
  const std::map<std::string, std::string> before = Files(dir.path());
  RunResult run = RunProgram(dir.path(), options);
  if (options.user && run.status == 126) {
    GTEST_SKIP() << "cannot switch to uid " << kNobody << " here";
  }
  if (options.user && run.status == 127) {
    GTEST_SKIP() << "the built program is not reachable for uid " << kNobody
                 << " (a parent directory of the build is closed to others)";
  }
  EXPECT_EQ(2, run.status);
  // The system's own words: the Windows program gives Wine's message for the error.
  const std::string denied = ProgramIsWindows() ? "Access denied" : "Permission denied";
  EXPECT_EQ(AsPrinted("zarn-setup: cannot write '" + ShownRelative("workorder/tovak.wo") +
                      "': " + denied + "\n"),
            run.err);
  EXPECT_EQ(before, Files(dir.path()));
  EXPECT_FALSE(HasTemporaryFile(dir.path()));
}

TEST(FaultInjection, ADirectoryTheUserMayNotWriteIsSaidBeforeAnyQuestion) {
  SKIP_FOR_WINDOWS_PROGRAM("another user, or a directory closed by POSIX permissions");
  TempDir dir;
  RunOptions options;
  options.input = StandardAnswers();
  if (geteuid() == 0) {
    options.user = kNobody;
  } else {
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0555));
  }
  RunResult run = RunProgram(dir.path(), options);
  if (options.user && (run.status == 126 || run.status == 127)) {
    GTEST_SKIP() << "cannot run as uid " << kNobody << " here";
  }
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("\nInstalling in - " + dir.path().string() + "\n", run.out);
  EXPECT_EQ("zarn-setup: cannot write in '" + fs::canonical(dir.path()).string() + "': Permission denied\n",
            run.err);
  EXPECT_TRUE(ListTree(dir.path()).empty());
}

TEST(FaultInjection, InputEndingBeforeTheInterviewIsCompleteWritesNothing) {
  const std::string answers = StandardAnswers();
  std::vector<RunOptions> runs;
  // Wine gives a closed descriptor 0 to the next file it opens.
  if (!ProgramIsWindows()) {
    RunOptions closed;
    closed.closed_input = true;
    runs.push_back(closed);
  }
  for (const std::string& input :
       {std::string(), std::string("\n\n"), std::string("AB CD\n"), std::string(300, 'x')}) {
    RunOptions options;
    options.input = input;
    runs.push_back(options);
  }
  // The answer set cut after each of its lines but the last: the input ends at each question.
  for (size_t end = answers.find('\n'); end + 1 < answers.size();
       end = answers.find('\n', end + 1)) {
    RunOptions options;
    options.input = answers.substr(0, end + 1);
    runs.push_back(options);
  }
  for (const RunOptions& options : runs) {
    SCOPED_TRACE(options.closed_input ? "closed input" : "input: " + options.input);
    TempDir dir;
    WriteFile(dir.path() / "zarnagent.cfg", kOld);
    RunResult run = RunProgram(dir.path(), options);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(AsPrinted(kInputEnded), run.err);
    EXPECT_EQ(std::string::npos, run.out.find("Configuration"));
    EXPECT_EQ(std::vector<std::string>{"zarnagent.cfg"}, ListTree(dir.path()));
    EXPECT_EQ(kOld, ReadFile(dir.path() / "zarnagent.cfg"));
  }
}

TEST(FaultInjection, StandardInputIsWaitedForOrItsErrorReported) {
  SKIP_FOR_WINDOWS_PROGRAM("a non-blocking pipe or a directory as standard input");
  TempDir trickled;
  RunOptions slow;
  slow.input = StandardAnswers();
  slow.trickled_input = true;
  RunResult run = RunProgram(trickled.path(), slow);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find(kComplete + kCreatedFirst));

  TempDir unreadable;
  RunOptions directory;
  directory.input_path = unreadable.path().string();
  run = RunProgram(unreadable.path(), directory);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("\nzarn-setup: cannot read standard input: Is a directory; nothing was written\n",
            run.err);
  EXPECT_TRUE(ListTree(unreadable.path()).empty());
  directory.args = {"--answers", "-"};
  run = RunProgram(unreadable.path(), directory);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("zarn-setup: cannot read standard input: Is a directory\n", run.err);
  EXPECT_TRUE(ListTree(unreadable.path()).empty());
}

// The directory is held from the start: moved during the interview, it gets the whole set.
TEST(FaultInjection, ADirectoryMovedDuringTheInterviewStaysWhole) {
  TempDir root;
  fs::create_directory(root.path() / "site");
  RunOptions options;
  options.input = StandardAnswers();
  options.trickled_input = true;  // About 40 ms of answers.
  options.while_running = [&root](pid_t) {
    usleep(10000);
    fs::rename(root.path() / "site", root.path() / "moved");
  };
  RunResult run = RunProgram(root.path() / "site", options);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_FALSE(fs::exists(root.path() / "site"));
  EXPECT_EQ(25u, ListTree(root.path() / "moved").size());  // Twelve directories, thirteen files.
}

TEST(FaultInjection, RerunLeavesOnlyTheSecondRunsFilesAndTheStrangers) {
  std::string first = StandardAnswers();
  std::string second = first;
  second.replace(second.find("ACME01-Tovak"), 12, "T");  // Shorter files the second time.
  second.replace(second.find("Dallas"), 6, "Plano");

  TempDir once;
  ASSERT_EQ(0, RunProgram(once.path(), second).status);

  TempDir twice;
  ASSERT_EQ(0, RunProgram(twice.path(), first).status);
  WriteFile(twice.path() / "workorder" / "stranger.wo", kOld);
  WriteFile(twice.path() / "inbox" / "stranger.edi", kOld);
  // The operator's note makes the configuration an edited one.
  const std::string first_config =
      ReadFile(twice.path() / "zarnagent.cfg") + "#\tcall the partner first\r\n";
  WriteFile(twice.path() / "zarnagent.cfg", first_config);
  RunResult run = RunProgram(twice.path(), second);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  // The configuration holds a line of the operator's, so it is kept as the backup.
  EXPECT_NE(
      std::string::npos,
      run.out.find(AsPrinted(
          "\nThe zarnagent.cfg it replaced held other lines; it is kept as zarnagent.cfg.bak\n" +
          kComplete)));

  std::map<std::string, std::string> expected = Files(once.path());
  expected["zarnagent.cfg.bak"] = first_config;
  expected["workorder/stranger.wo"] = kOld;
  expected["inbox/stranger.edi"] = kOld;
  EXPECT_EQ(expected, Files(twice.path()));
  std::vector<std::string> tree = ListTree(once.path());
  tree.push_back("inbox/stranger.edi");
  tree.push_back("workorder/stranger.wo");
  tree.push_back("zarnagent.cfg.bak");
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, ListTree(twice.path()));
}

// The second rename refused and then the put-back of the first (injected with strace): the old
// configuration, edited by hand, is kept under the name the run prints, and the run says the
// installation is mixed.
TEST(FaultInjection, AFailedPutBackKeepsTheOldFileAndSaysTheSetIsMixed) {
  SKIP_FOR_WINDOWS_PROGRAM("system calls failed with strace");
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  fs::create_directory(dir.path() / "site");
  const fs::path site = dir.path() / "site";
  ASSERT_EQ(0, RunProgram(site, StandardAnswers()).status);
  const std::string edited = ReadFile(site / "zarnagent.cfg") + "<command>edited</command>\r\n";
  WriteFile(site / "zarnagent.cfg", edited);
  const std::string old_pairing = ReadFile(site / "SendToTovakServer.cfg");
  WriteFile(dir.path() / "answers", StandardAnswers("OTHER02"));
  // A leak check cannot run under a tracer; the sanitizer build would abort at its exit.
  const std::string command =
      "cd '" + site.string() +
      "' && ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=rename,renameat,renameat2 "
      "-e inject=rename,renameat,renameat2:error=EIO:when=2..3 '" +
      ProgramFile() + "' < '" + (dir.path() / "answers").string() + "' > '" +
      (dir.path() / "out").string() + "' 2> '" + (dir.path() / "err").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_EQ(
      "zarn-setup: cannot replace 'SendToTovakServer.cfg': Input/output error\n"
      "zarn-setup: cannot put back 'zarnagent.cfg': Input/output error\n"
      "zarn-setup: the zarnagent.cfg you had is kept as zarnagent.cfg.bak\n"
      "zarn-setup: the installation is now mixed: some of its files are new, the others as they "
      "were\n",
      ReadFile(dir.path() / "err"));
  EXPECT_TRUE(ReadFile(dir.path() / "out").ends_with(kIncomplete));
  EXPECT_EQ(edited, ReadFile(site / "zarnagent.cfg.bak"));
  EXPECT_NE(std::string::npos, ReadFile(site / "zarnagent.cfg").find("OTHER02"));
  EXPECT_EQ(old_pairing, ReadFile(site / "SendToTovakServer.cfg"));
  EXPECT_FALSE(HasTemporaryFile(site));
}

}  // namespace
