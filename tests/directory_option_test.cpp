// --directory (-C): the run installs into the directory named, made with its parents when
// missing, exactly as if it had been started there; a directory that cannot be had stops the
// run before a question is asked. A symbolic link on the way is followed only when root or the
// user who runs the program owns it, and a run that writes nothing takes back the directories
// it made.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kLinkOfAnother[] = "Is a symbolic link owned by another user, which is not followed";

TEST(DirectoryOption, MakesAMissingDirectoryAndInstallsThere) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--directory", "site/new/agent"},
                                             {"-Csite/new/agent"},
                                             {"--directory=site/new/agent/"}}) {
    TempDir dir;
    RunOptions options;
    options.args = args;
    options.input = StandardAnswers();
    RunResult run = RunProgram(dir.path(), options);
    const fs::path agent = dir.path() / "site/new/agent";
    EXPECT_EQ(0, run.status) << args[0] << run.err;
    EXPECT_TRUE(run.out.starts_with(AsPrinted("\nInstalling in - " + ShownPath(agent) + "\n")))
        << run.out;
    EXPECT_EQ(ReadFixture("standard/zarnagent.cfg"), ReadFile(agent / "zarnagent.cfg"));
    EXPECT_EQ(ReadFixture("standard/workorder/addkeys2.wo"),
              ReadFile(agent / "workorder/addkeys2.wo"));
    // Nothing beside it: every path is relative to the new directory, none to the old one.
    std::vector<std::string> expected = {"site/", "site/new/", "site/new/agent/"};
    for (const std::string& entry : ListTree(agent)) expected.push_back("site/new/agent/" + entry);
    EXPECT_EQ(28u, expected.size());
    EXPECT_EQ(expected, ListTree(dir.path()));
  }
}

TEST(DirectoryOption, ADirectoryThatCannotBeHadStopsBeforeTheInterview) {
  // The system's own words: the Windows program gives Wine's message for the error.
  const std::string exists = ProgramIsWindows() ? "File already exists" : "File exists";
  const struct {
    std::string arg;
    std::string err;
  } kRows[] = {
      {"plain-file", "zarn-setup: cannot create directory 'plain-file': " + exists + "\n"},
      {"plain-file/agent", "zarn-setup: cannot create directory 'plain-file': " + exists + "\n"},
  };
  for (const auto& row : kRows) {
    TempDir dir;
    WriteFile(dir.path() / "plain-file", "");
    RunOptions options;
    options.args = {"-C", row.arg};
    options.input = StandardAnswers();
    RunResult run = RunProgram(dir.path(), options);
    EXPECT_EQ(2, run.status) << row.arg;
    EXPECT_EQ("", run.out) << row.arg;
    EXPECT_EQ(AsPrinted(row.err), run.err) << row.arg;
    EXPECT_EQ(std::vector<std::string>{"plain-file"}, ListTree(dir.path())) << row.arg;
  }
}

}  // namespace

namespace {

// The directories a run made for --directory go again when it ends before writing anything;
// those that were there stay.
TEST(DirectoryOption, InputEndingAtTheFirstQuestionLeavesNoDirectoryItMade) {
  TempDir dir;
  fs::create_directory(dir.path() / "a");
  RunOptions options;
  options.args = {"--directory", "a/b/c"};
  options.input = "";
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_TRUE(
      run.out.starts_with(AsPrinted("\nInstalling in - " + ShownPath(dir.path() / "a/b/c") + "\n")))
      << run.out;
  EXPECT_EQ(AsPrinted("\nzarn-setup: input ended before the configuration was complete; nothing "
                      "was written\n"),
            run.err);
  EXPECT_EQ(std::vector<std::string>{"a/"}, ListTree(dir.path()));
}

TEST(DirectoryOption, ASignalDuringTheInterviewLeavesNoDirectoryItMade) {
  SKIP_FOR_WINDOWS_PROGRAM("signals are POSIX");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    fs::create_directory(dir.path() / "a");
    // Standard input is a FIFO that this test holds open and never writes: the run waits at the
    // first question until the signal comes.
    const fs::path fifo = dir.path() / "input";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    RunOptions options;
    options.args = {"-C", "a/b/c"};
    options.input_path = fifo.string();
    const fs::path made = dir.path() / "a/b/c";
    options.while_running = [&](pid_t pid) {
      for (int i = 0; i < 500 && !fs::exists(made); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // Up to the question.
      kill(pid, signal_number);
    };
    RunResult run = RunProgram(dir.path(), options);
    close(writer);
    fs::remove(fifo);
    EXPECT_EQ(signal_number, run.signal) << strsignal(signal_number) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("Enter your AS2 name >> ")) << run.out;
    EXPECT_EQ(std::vector<std::string>{"a/"}, ListTree(dir.path())) << strsignal(signal_number);
  }
}

// Runs the program as root (or as `user`) with --directory `arg` in `dir`.
RunResult RunIn(const fs::path& dir, const std::string& arg, std::optional<uid_t> user = {}) {
  RunOptions options;
  options.args = {"--directory", arg};
  options.input = StandardAnswers();
  options.user = user;
  return RunProgram(dir, options);
}

void Link(const fs::path& target, const fs::path& link, uid_t owner) {
  fs::create_directory_symlink(target, link);
  ASSERT_EQ(0, lchown(link.c_str(), owner, static_cast<gid_t>(-1))) << link;
}

#define SKIP_UNLESS_ROOT()                                                      \
  SKIP_FOR_WINDOWS_PROGRAM("symbolic links of other users are a POSIX matter"); \
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give links to another user"

// As root, `svc` belongs to a service account and `svc/inst` is that account's link: the run
// must not write where the account chose, wherever on the way the link stands.
TEST(DirectoryOption, ALinkOfAnotherUserIsNotFollowedByRoot) {
  SKIP_UNLESS_ROOT();
  const struct {
    std::string arg;
    std::string refused;  // The path the message names.
  } kRows[] = {
      {"svc/inst", "svc/inst"},
      {"svc/inst/", "svc/inst"},
      {"svc/inst/agent", "svc/inst"},  // Nothing made below it either.
      {"hop/inst", "svc/inst"},        // Reached through root's link `hop`, named as it is.
      {"./svc/../svc/inst", "svc/../svc/inst"},
  };
  for (const auto& row : kRows) {
    TempDir dir;
    fs::create_directory(dir.path() / "target");
    fs::create_directory(dir.path() / "svc");
    ASSERT_EQ(0, chown((dir.path() / "svc").c_str(), kNobody, kNobody));
    Link("../target", dir.path() / "svc/inst", kNobody);
    Link("svc", dir.path() / "hop", 0);
    RunResult run = RunIn(dir.path(), row.arg);
    EXPECT_EQ(2, run.status) << row.arg;
    EXPECT_EQ("", run.out) << row.arg;
    EXPECT_EQ("zarn-setup: cannot enter directory '" + row.refused + "': " + kLinkOfAnother + "\n",
              run.err)
        << row.arg;
    EXPECT_EQ(std::vector<std::string>{}, ListTree(dir.path() / "target")) << row.arg;
  }
}

// Root's own links are followed, their targets taken the same careful way, missing directories
// made in the end; "Installing in" names the directory written.
TEST(DirectoryOption, RootsOwnLinksAreFollowed) {
  SKIP_UNLESS_ROOT();
  const struct {
    std::string arg;
    std::string installed;  // Below the test directory.
  } kRows[] = {
      {"svc/inst", "target"},
      {"svc/inst/agent", "target/agent"},
      {"absolute/new/", "target/new"},
      {"svc/twice", "target"},  // A link to a link.
  };
  for (const auto& row : kRows) {
    TempDir dir;
    fs::create_directory(dir.path() / "target");
    fs::create_directory(dir.path() / "svc");
    ASSERT_EQ(0, chown((dir.path() / "svc").c_str(), kNobody, kNobody));
    Link("../target", dir.path() / "svc/inst", 0);
    Link("inst", dir.path() / "svc/twice", 0);
    Link(dir.path() / "target", dir.path() / "absolute", 0);
    RunResult run = RunIn(dir.path(), row.arg);
    EXPECT_EQ(0, run.status) << row.arg << run.err;
    EXPECT_TRUE(
        run.out.starts_with("\nInstalling in - " + (dir.path() / row.installed).string() + "\n"))
        << row.arg << run.out;
    EXPECT_EQ(ReadFixture("standard/zarnagent.cfg"),
              ReadFile(dir.path() / row.installed / "zarnagent.cfg"))
        << row.arg;
  }
}

// A loop of the user's own links, which any user may follow: no root needed.
TEST(DirectoryOption, TooManyLinksAreRefused) {
  SKIP_FOR_WINDOWS_PROGRAM("symbolic links");
  TempDir dir;
  Link("loop2", dir.path() / "loop1", geteuid());
  Link("loop1", dir.path() / "loop2", geteuid());
  RunResult run = RunIn(dir.path(), "loop1/agent");
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("zarn-setup: cannot enter directory 'loop1': Too many levels of symbolic links\n",
            run.err);
  // Nothing made: the two links are all there is (listed without following them).
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"loop1", "loop2"}), names);
}

// Any other user follows root's links and their own, and no one else's.
TEST(DirectoryOption, AUserFollowsOnlyTheirOwnLinksAndRoots) {
  SKIP_UNLESS_ROOT();
  const struct {
    uid_t owner;
    bool followed;
  } kRows[] = {{0, true}, {kNobody, true}, {1, false}};
  for (const auto& row : kRows) {
    TempDir dir;
    ASSERT_EQ(0, chown(dir.path().c_str(), kNobody, kNobody));
    fs::create_directory(dir.path() / "target");
    ASSERT_EQ(0, chown((dir.path() / "target").c_str(), kNobody, kNobody));
    Link("target", dir.path() / "inst", row.owner);
    RunResult run = RunIn(dir.path(), "inst", kNobody);
    if (run.status == 126 || run.status == 127) {
      GTEST_SKIP() << "cannot run the program as uid " << kNobody << " here";
    }
    if (row.followed) {
      EXPECT_EQ(0, run.status) << row.owner << run.err;
      EXPECT_TRUE(fs::exists(dir.path() / "target/zarnagent.cfg")) << row.owner;
    } else {
      EXPECT_EQ(2, run.status) << row.owner;
      EXPECT_EQ(std::string("zarn-setup: cannot enter directory 'inst': ") + kLinkOfAnother + "\n",
                run.err);
      EXPECT_EQ(std::vector<std::string>{}, ListTree(dir.path() / "target"));
    }
  }
}

}  // namespace
