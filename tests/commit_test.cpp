// The commit as a whole, on the real file system: runs at once in one directory, signals and
// kills at every phase, the backup of an edited configuration, and the work the commit does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// Locks, signals and flushes are those of the POSIX build; the Windows program's are tested in its
// unit tests.
class Commit : public testing::Test {
 protected:
  void SetUp() override { SKIP_FOR_WINDOWS_PROGRAM("POSIX locks, signals and flushes"); }
};

const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";
constexpr uid_t kNobody = 65534;

// The thirteen files of a run, by path, as they stand below `dir`.
std::map<std::string, std::string> Outputs(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : {"zarnagent.cfg", "SendToTovakServer.cfg"}) {
    files[name] = ReadFile(dir / name);
  }
  for (const char* name :
       {"test1.wo", "test2.wo", "test3.wo", "test4.wo", "test5.wo", "addkeys.wo", "exportkeys.wo",
        "addkeys2.wo", "exportkeys2.wo", "tovak.wo", "rararar.wo"}) {
    files[std::string("workorder/") + name] = ReadFile(dir / "workorder" / name);
  }
  return files;
}

std::vector<std::string> TemporaryFiles(const fs::path& dir) {
  std::vector<std::string> found;
  for (const std::string& entry : ListTree(dir)) {
    if (fs::path(entry).filename().string().rfind(".zarn-setup-", 0) == 0) found.push_back(entry);
  }
  return found;
}

// The files one answer set gives, from a clean run of its own.
std::map<std::string, std::string> Reference(const std::string& answers) {
  TempDir dir;
  RunResult run = RunProgram(dir.path(), answers);
  EXPECT_EQ(0, run.status) << run.err;
  return Outputs(dir.path());
}

// Which of the two sets `dir` holds whole: "old", "new", or "mixed".
std::string WholeSet(const fs::path& dir, const std::map<std::string, std::string>& old_set,
                     const std::map<std::string, std::string>& new_set) {
  const std::map<std::string, std::string> files = Outputs(dir);
  if (files == old_set) return "old";
  if (files == new_set) return "new";
  return "mixed";
}

TEST_F(Commit, RunsAtOnceInOneDirectoryNeverMixTheirFiles) {
  const std::string alpha = StandardAnswers("ALPHA01");
  const std::string bravo = StandardAnswers("BRAVO02");
  const auto alpha_set = Reference(alpha);
  const auto bravo_set = Reference(bravo);
  for (int attempt = 0; attempt < 25; ++attempt) {
    TempDir dir;
    RunResult first, second;
    std::thread other([&] { second = RunProgram(dir.path(), bravo); });
    first = RunProgram(dir.path(), alpha);
    other.join();
    ASSERT_EQ(0, first.status) << first.err;
    ASSERT_EQ(0, second.status) << second.err;
    EXPECT_NE("mixed", WholeSet(dir.path(), alpha_set, bravo_set)) << "attempt " << attempt;
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  }
}

TEST_F(Commit, ARunWaitsForAnotherThatHoldsTheDirectory) {
  TempDir dir;
  // The lock of the program: a write lock on its lock file.
  int fd = open((dir.path() / ".zarn-setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock request = {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  ASSERT_EQ(0, fcntl(fd, F_SETLK, &request));
  RunOptions options;
  options.input = StandardAnswers();
  options.while_running = [fd](pid_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(fd);
  };
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("zarn-setup: a process holds the lock on this directory; waiting for it to finish\n",
            run.err);
  EXPECT_NE(std::string::npos, run.out.find(kComplete + kCreatedFirst));
  EXPECT_FALSE(fs::exists(dir.path() / ".zarn-setup.lock"));
}

// Reading the directory is enough for a lock on the directory itself: it does not delay a run.
TEST_F(Commit, AReaderHoldingALockDoesNotDelayARun) {
  TempDir dir;
  int dir_fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(0, flock(dir_fd, LOCK_EX));
  RunResult run = RunProgram(dir.path(), StandardAnswers());
  close(dir_fd);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_NE(std::string::npos, run.out.find(kComplete + kCreatedFirst));
}

// Any signal that ends the process, at any moment, leaves the old set or the new set whole, and no
// temporary file: from the first staged file to the last rename the signals wait.
TEST_F(Commit, InterruptedAtAnyMomentLeavesOneWholeSet) {
  const std::string old_answers = StandardAnswers("OLD01");
  const std::string new_answers = StandardAnswers("NEW02");
  const auto old_set = Reference(old_answers);
  const auto new_set = Reference(new_answers);
  std::map<std::string, int> outcomes;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    // The answers come in over about 40 ms, so the signals fall in the interview, the commit and
    // after it, whatever the load of the machine.
    for (int delay_us = 0; delay_us <= 60000; delay_us += 4000) {
      TempDir dir;
      ASSERT_EQ(0, RunProgram(dir.path(), old_answers).status);
      RunOptions options;
      options.input = new_answers;
      options.trickled_input = true;
      options.while_running = [=](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(pid, signal_number);
      };
      RunResult run = RunProgram(dir.path(), options);
      const std::string outcome = WholeSet(dir.path(), old_set, new_set);
      EXPECT_NE("mixed", outcome) << strsignal(signal_number) << " after " << delay_us << " us";
      EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(dir.path()));
      // Killed by the signal, or done before it came.
      EXPECT_TRUE(run.signal == signal_number || run.status == 0) << run.status << run.err;
      ++outcomes[outcome];
    }
  }
  EXPECT_GT(outcomes["old"], 0);  // Some signals came before the commit...
}

// Caught while it stages, with nothing replaced yet: a signal that would end it waits until the new
// set is whole and every temporary file gone; a run killed outright leaves the old set and its
// temporary files, and the next run removes them and commits its own set whole.
TEST_F(Commit, SignalledWhileStaging) {
  const std::string old_answers = StandardAnswers("OLD01");
  const std::string new_answers = StandardAnswers("NEW02");
  const auto old_set = Reference(old_answers);
  const auto new_set = Reference(new_answers);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGKILL}) {
    bool caught = false;
    for (int attempt = 0; attempt < 200 && !caught; ++attempt) {
      TempDir dir;
      ASSERT_EQ(0, RunProgram(dir.path(), old_answers).status);
      RunOptions options;
      options.input = new_answers;
      // Stop the run at a moment; signal it only when it is caught staging.
      options.while_running = [&, delay_us = attempt * 50](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(pid, SIGSTOP);
        if (!TemporaryFiles(dir.path()).empty() &&
            WholeSet(dir.path(), old_set, new_set) == "old") {
          caught = true;
          kill(pid, signal_number);
        }
        kill(pid, SIGCONT);
      };
      RunResult run = RunProgram(dir.path(), options);
      if (!caught) continue;
      SCOPED_TRACE(strsignal(signal_number));
      EXPECT_EQ(signal_number, run.signal);
      if (signal_number != SIGKILL) {
        EXPECT_EQ("new", WholeSet(dir.path(), old_set, new_set));
        EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(dir.path()));
        continue;
      }
      EXPECT_EQ("old", WholeSet(dir.path(), old_set, new_set));
      EXPECT_FALSE(TemporaryFiles(dir.path()).empty());
      RunResult next = RunProgram(dir.path(), new_answers);
      EXPECT_EQ(0, next.status) << next.err;
      EXPECT_EQ("new", WholeSet(dir.path(), old_set, new_set));
      EXPECT_EQ(std::vector<std::string>{}, TemporaryFiles(dir.path()));
    }
    if (!caught) GTEST_SKIP() << "no run was caught while it staged its files";
  }
}

TEST_F(Commit, KeepsAndAnnouncesTheBackupOnlyWhenTheConfigurationChanged) {
  TempDir dir;
  ASSERT_EQ(0, RunProgram(dir.path(), StandardAnswers()).status);
  const std::string written = ReadFile(dir.path() / "zarnagent.cfg");

  RunResult same = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, same.status);
  EXPECT_EQ(std::string::npos, same.out.find(".bak"));
  EXPECT_FALSE(fs::exists(dir.path() / "zarnagent.cfg.bak"));

  const std::string edited = written + "<command>set -tr600s</command>\r\n";
  WriteFile(dir.path() / "zarnagent.cfg", edited);
  RunResult changed = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, changed.status);
  EXPECT_NE(
      std::string::npos,
      changed.out.find(
          "\nThe zarnagent.cfg it replaced held other lines; it is kept as zarnagent.cfg.bak\n" +
          kComplete));
  EXPECT_EQ(edited, ReadFile(dir.path() / "zarnagent.cfg.bak"));
  EXPECT_EQ(written, ReadFile(dir.path() / "zarnagent.cfg"));
}

// A closed standard output or error loses the transcript, not the run.
TEST_F(Commit, AClosedTranscriptDoesNotChangeTheOutcome) {
  TempDir dir;
  TempDir scratch;
  WriteFile(scratch.path() / "answers", StandardAnswers());
  WriteFile(scratch.path() / "run.sh",
            "cd \"$1\" && \"$2\" < \"$3\" 2>&- | head -c 10 > /dev/null\n"
            "exit ${PIPESTATUS[0]}\n");
  const std::string command = "bash '" + (scratch.path() / "run.sh").string() + "' '" +
                              dir.path().string() + "' '" + ProgramFile() + "' '" +
                              (scratch.path() / "answers").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(13u, Outputs(dir.path()).size());
  EXPECT_EQ(Reference(StandardAnswers()), Outputs(dir.path()));
}

// Each staged file is flushed once, and each directory in which an entry was made or renamed:
// on a first run, the thirteen files, the installation directory, "inbox", "outbox" and
// "workorder". The flushes run on threads of their own, so a call may be traced in two halves.
TEST_F(Commit, FlushesEachFileAndEachChangedDirectoryOnce) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  const fs::path input = dir.path() / "answers";
  WriteFile(input, StandardAnswers());
  fs::create_directory(dir.path() / "site");
  const fs::path trace = dir.path() / "trace";
  // A leak check cannot run under a tracer; the sanitizer build would abort at its exit.
  const std::string command =
      "cd '" + (dir.path() / "site").string() +
      "' && ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=fsync,fdatasync,sync,syncfs -o '" +
      trace.string() + "' '" + ProgramFile() + "' < '" + input.string() + "' > /dev/null";
  ASSERT_EQ(0, std::system(command.c_str()));
  std::istringstream lines(ReadFile(trace));
  int flushes = 0;
  for (std::string line; std::getline(lines, line);) {
    // Not a call (an exit), or the second half of one.
    if (line.find(" = ") == std::string::npos || line.find("resumed>") != std::string::npos) {
      continue;
    }
    EXPECT_NE(std::string::npos, line.find(" fsync(")) << line;
    ++flushes;
  }
  std::istringstream again(ReadFile(trace));
  for (std::string line; std::getline(again, line);) {
    if (line.find("<unfinished ...>") != std::string::npos) ++flushes;
  }
  EXPECT_EQ(13 + 4, flushes);
}

// Run by root in a directory of the agent's account, every new directory and file is the
// account's, and none is writable by others, whatever the umask (which still narrows them).
TEST_F(Commit, NewEntriesBelongToTheInstallationAndAreNeverWritableByOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run in another account's directory";
  for (mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    TempDir dir;
    ASSERT_EQ(0, chown(dir.path().c_str(), kNobody, kNobody));
    RunOptions options;
    options.input = StandardAnswers();
    options.umask = mask;
    RunResult run = RunProgram(dir.path(), options);
    ASSERT_EQ(0, run.status) << run.err;
    const std::vector<std::string> entries = ListTree(dir.path());
    EXPECT_EQ(25u, entries.size());
    for (const std::string& entry : entries) {
      struct stat info;
      ASSERT_EQ(0, lstat((dir.path() / entry).c_str(), &info)) << entry;
      EXPECT_EQ(kNobody, info.st_uid) << entry;
      EXPECT_EQ(kNobody, info.st_gid) << entry;
      const mode_t most = S_ISDIR(info.st_mode) ? 0755 : 0644;
      EXPECT_EQ(most & ~mask, info.st_mode & 07777) << entry;
    }
  }
}

// Only this user's leftovers, in the directories files are staged in, are removed: a message
// that arrives in the inbox with such a name, or another user's file, stays.
TEST_F(Commit, TemporaryLookingFilesOfOthersAreKept) {
  TempDir dir;
  ASSERT_EQ(0, RunProgram(dir.path(), StandardAnswers()).status);
  const fs::path message = dir.path() / "inbox" / ".zarn-setup-a1B2c3";
  const fs::path ours = dir.path() / "workorder" / ".zarn-setup-x9Y8z7";
  WriteFile(message, "a message\r\n");
  WriteFile(ours, "left by a killed run");
  RunResult run = RunProgram(dir.path(), StandardAnswers("OTHER02"));
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("a message\r\n", ReadFile(message));
  EXPECT_FALSE(fs::exists(ours));

  if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a file of another user";
  const fs::path theirs = dir.path() / ".zarn-setup-Q1w2E3";
  WriteFile(theirs, "another user's");
  ASSERT_EQ(0, chown(theirs.c_str(), kNobody, kNobody));
  run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("another user's", ReadFile(theirs));

  // Root, in a directory of the agent's account, gives its temporaries to that account: those a
  // killed run of root's left are the account's, and root's next run removes them. A third
  // user's stay.
  ASSERT_EQ(0, chown(dir.path().c_str(), kNobody, kNobody));
  const fs::path given = dir.path() / "workorder" / ".zarn-setup-R4t5Y6";
  WriteFile(given, "given away by a killed run of root's");
  ASSERT_EQ(0, chown(given.c_str(), kNobody, kNobody));
  const fs::path third = dir.path() / ".zarn-setup-Z0x9C8";
  WriteFile(third, "a third user's");
  ASSERT_EQ(0, chown(third.c_str(), 12345, 12345));
  run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_FALSE(fs::exists(given));
  EXPECT_EQ("a third user's", ReadFile(third));
}

}  // namespace
