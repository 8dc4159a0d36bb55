// --check and --dry-run read an installation that another run may be committing into: they report
// on one whole set, never on a half-replaced one, and never make a commit wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "answers.h"
#include "certificate_files.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kWaiting =
    "zarn-setup: a process holds the lock on this directory; waiting for it to finish\n";

// The standard answers under another AS2 name, as an answer file.
std::string AnswerFile(const std::string& as2_name) {
  std::string text = kStandardAnswerFile;
  text.replace(text.find("ACME01"), 6, as2_name);
  return text;
}

// A ready installation in base/agent: real URLs, the partner's certificate file and the
// certificate and key files in pki. Runs with `as2_name` keep it ready.
class Installation {
 public:
  Installation() {
    for (const char* name : {"ACME01", "ACME02"}) WriteFile(base_.path() / name, AnswerFile(name));
    // The own pair for Rar-Arar is left to the agent: its subject holds the AS2 name, which the
    // commits alongside change.
    const fs::path pki = base_.path() / "agent" / "pki";
    WriteReadyPki(pki);
    fs::remove(pki / "ACME01-Rararar.cer");
    fs::remove(pki / "ACME01-Rararar.prv");
  }
  const fs::path& base() const { return base_.path(); }

  RunResult Run(const std::string& as2_name, std::vector<std::string> more_args = {}) const {
    RunOptions options;
    options.args = {"--answers",
                    as2_name,
                    "-C",
                    "agent",
                    "--test-server-url",
                    "https://tovak.example/as2",
                    "--partner-url",
                    "https://rar.example/as2",
                    "--partner-certificate-file",
                    "rararar.cer"};
    options.args.insert(options.args.end(), more_args.begin(), more_args.end());
    return RunProgram(base_.path(), options);
  }
  RunResult Check() const {
    RunOptions options;
    options.args = {"--check", "-C", "agent"};
    return RunProgram(base_.path(), options);
  }

 private:
  TempDir base_;
};

// Commits ACME01 and ACME02 by turns, one after the other, for as long as it lives.
class CommitsAlongside {
 public:
  explicit CommitsAlongside(const Installation& installation)
      : thread_([this, &installation] {
          for (int turn = 0; !stop_; ++turn) {
            RunResult run = installation.Run(turn % 2 == 0 ? "ACME02" : "ACME01");
            if (run.status != 0 && !failed_) {
              failure_ = run.err;
              failed_ = true;
            }
            ++commits_;
          }
        }) {}
  ~CommitsAlongside() {
    stop_ = true;
    thread_.join();
  }
  // Lets a few commits run first, so that what follows falls among them.
  void AwaitCommits(int count) const {
    while (commits_ < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int commits() const { return commits_; }
  bool failed() const { return failed_; }
  // What the first commit that failed said.
  std::string failure() const { return failed_ ? failure_ : ""; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<int> commits_{0};
  std::string failure_;
  std::thread thread_;
};

constexpr int kReadings = 25;

void ExpectNoneFailed(const CommitsAlongside& commits) {
  EXPECT_FALSE(commits.failed()) << commits.failure();
}

TEST(ConcurrentRead, ChecksAmongCommitsFindNothing) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  Installation installation;
  ASSERT_EQ(0, installation.Run("ACME01").status);
  const std::string clean = installation.Check().out;
  ASSERT_TRUE(clean.starts_with(
      AsPrinted("\nChecking - " + ShownPath(installation.base() / "agent") + "\n\nCertificates:")))
      << clean;
  ASSERT_TRUE(clean.ends_with(AsPrinted("\nNo findings\n"))) << clean;
  CommitsAlongside commits(installation);
  commits.AwaitCommits(2);
  for (int i = 0; i < kReadings; ++i) {
    RunResult check = installation.Check();
    EXPECT_EQ(0, check.status) << check.out;
    EXPECT_EQ(clean, check.out);
    // At most the waiting line, once.
    EXPECT_TRUE(check.err.empty() || check.err == AsPrinted(kWaiting)) << check.err;
  }
  EXPECT_GT(commits.commits(), 2);
  ExpectNoneFailed(commits);
}

// With the answers of one of the two sets, a dry run plans against one whole set: nothing would
// change, or every file of the other set would be replaced.
TEST(ConcurrentRead, DryRunsAmongCommitsPlanAgainstAWholeSet) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  Installation installation;
  ASSERT_EQ(0, installation.Run("ACME01").status);  // The directories of both are there.
  ASSERT_EQ(0, installation.Run("ACME02").status);
  const RunResult against_other = installation.Run("ACME01", {"--dry-run"});
  ASSERT_EQ(3, against_other.status) << against_other.out;
  ASSERT_EQ(0, installation.Run("ACME01").status);
  const RunResult against_same = installation.Run("ACME01", {"--dry-run"});
  ASSERT_EQ(0, against_same.status) << against_same.out;
  ASSERT_NE(std::string::npos,
            against_same.out.find(AsPrinted("Files and directories: nothing would change\n")));
  CommitsAlongside commits(installation);
  commits.AwaitCommits(2);
  for (int i = 0; i < kReadings; ++i) {
    RunResult dry_run = installation.Run("ACME01", {"--dry-run"});
    if (dry_run.status == 0) {
      EXPECT_EQ(against_same.out, dry_run.out);
    } else {
      EXPECT_EQ(3, dry_run.status);
      EXPECT_EQ(against_other.out, dry_run.out);
    }
    EXPECT_EQ(std::string::npos, dry_run.err.find("changing")) << dry_run.err;
  }
  ExpectNoneFailed(commits);
}

// Readers take no lock: with checks and dry runs back to back, no commit waits.
TEST(ConcurrentRead, ReadersNeverDelayACommit) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  Installation installation;
  ASSERT_EQ(0, installation.Run("ACME01").status);
  std::atomic<bool> stop{false};
  std::thread readers([&] {
    for (int turn = 0; !stop; ++turn) {
      if (turn % 2 == 0) {
        installation.Check();
      } else {
        installation.Run("ACME01", {"--dry-run"});
      }
    }
  });
  for (int i = 0; i < kReadings; ++i) {
    RunResult run = installation.Run(i % 2 == 0 ? "ACME02" : "ACME01");
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
  }
  stop = true;
  readers.join();
}

// A check or a dry run waits for the commit that holds the lock, saying so once, and reads the set
// as the commit leaves it, not as it stands meanwhile: a file replaced and a temporary file
// staged.
TEST(ConcurrentRead, AReaderWaitsForTheCommitThatHoldsTheLock) {
  if (!HaveOpenssl()) GTEST_SKIP() << "the openssl command is not installed";
  SKIP_FOR_WINDOWS_PROGRAM("a POSIX lock taken by the test");
  Installation installation;
  ASSERT_EQ(0, installation.Run("ACME01").status);
  const fs::path agent = installation.base() / "agent";
  const std::string config = ReadFile(agent / "zarnagent.cfg");
  const std::string dry_run = installation.Run("ACME01", {"--dry-run"}).out;
  ASSERT_NE(std::string::npos, dry_run.find("Files and directories: nothing would change\n"));
  const std::string clean_check = installation.Check().out;
  ASSERT_TRUE(clean_check.ends_with("\nNo findings\n")) << clean_check;
  for (bool check : {true, false}) {
    SCOPED_TRACE(check ? "--check" : "--dry-run");
    // As a commit holds it: a write lock on the lock file, a file staged, another replaced.
    int fd = open((agent / ".zarn-setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock request = {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    ASSERT_EQ(0, fcntl(fd, F_SETLK, &request));
    WriteFile(agent / ".zarn-setup-Ab12Cd", "staged");
    WriteFile(agent / "zarnagent.cfg", config + "# half way\n");
    RunOptions options;
    options.args = {"--answers", "ACME01", "-C", "agent", "--dry-run"};
    if (check) options.args = {"--check", "-C", "agent"};
    options.while_running = [&](pid_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      WriteFile(agent / "zarnagent.cfg", config);
      fs::remove(agent / ".zarn-setup-Ab12Cd");
      fs::remove(agent / ".zarn-setup.lock");
      close(fd);
    };
    RunResult run = RunProgram(installation.base(), options);
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_EQ(kWaiting, run.err);
    EXPECT_EQ(check ? clean_check : dry_run, run.out);
  }
}

// A lock held longer than a run waits: a reader gives up after 30 seconds, a writer after 60,
// each saying what it waited for, with nothing read or written. The product's limits are not
// shortened for the test: it holds the lock and times the runs, side by side.
TEST(ConcurrentRead, WaitsForAHeldLockHaveALimit) {
  SKIP_FOR_WINDOWS_PROGRAM("a POSIX lock taken by the test");
  Installation installation;
  ASSERT_EQ(0, installation.Run("ACME01").status);
  const fs::path agent = installation.base() / "agent";
  const std::string config = ReadFile(agent / "zarnagent.cfg");
  int fd = open((agent / ".zarn-setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock request = {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  ASSERT_EQ(0, fcntl(fd, F_SETLK, &request));
  const auto before = ListTree(agent);

  const struct {
    std::vector<std::string> args;
    int seconds;
    std::string err;
  } kRows[] = {
      {{"--check", "-C", "agent"},
       30,
       kWaiting +
           "zarn-setup: another process has held the lock on this directory for 30 seconds; gave "
           "up waiting for it, nothing was read\n"},
      {{"--answers", "ACME02", "-C", "agent"},
       60,
       kWaiting + "zarn-setup: cannot lock '" + ShownPath(agent) +
           "': another process has held it for 60 seconds; gave up waiting for it\n"},
  };
  std::vector<RunResult> runs(std::size(kRows));
  std::vector<double> took(std::size(kRows));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    threads.emplace_back([&, i] {
      RunOptions options;
      options.args = kRows[i].args;
      options.time_limit_seconds = kRows[i].seconds + 30;
      const auto start = std::chrono::steady_clock::now();
      runs[i] = RunProgram(installation.base(), options);
      took[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (std::thread& thread : threads) thread.join();
  close(fd);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].args[0]);
    EXPECT_EQ(2, runs[i].status) << runs[i].err;
    EXPECT_EQ(kRows[i].err, runs[i].err);
    EXPECT_GE(took[i], kRows[i].seconds);
    EXPECT_LT(took[i], kRows[i].seconds + 5);
  }
  EXPECT_EQ(config, ReadFile(agent / "zarnagent.cfg"));
  EXPECT_EQ(before, ListTree(agent));
}

}  // namespace
