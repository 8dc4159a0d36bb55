// A run over the real commit on this system's primitives, paused or failed at a chosen call of
// the seam: an edit made while the run waits is judged under its lock, and a run that fails after
// replacing files reports what it did.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "console/string_console.h"
#include "flow/check.h"
#include "flow/driver.h"
#include "platform/fake_failing_file_system.h"
#include "platform/file_system_platform.h"

namespace fs = std::filesystem;

namespace {

const std::string kAnswers =
    "ACME01\n1\n203.0.113.5\n4080\n1\n192.168.1.20\n4080\n1\n192.168.1.20\n4081\n"
    "ACME01-Tovak\nACME01-Rararar\nTX\nDallas\nAcme\n";
const std::string kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Append(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = Platform::kSeparator;
  }
  return path;
}

// Runs in a fresh directory, made the current one, installed once with the standard answers.
class CommitReportTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      dir_ = fs::temp_directory_path() / ("zarn-report-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
    previous_ = fs::current_path();
    fs::current_path(dir_);
    FileSystemPlatform platform(NewSystemFileSystem());
    StringConsole console(kAnswers);
    ASSERT_EQ(kExitDone, RunSetup(console, platform)) << console.errors();
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // A rerun with the standard answers over `failing`.
  int Rerun(std::unique_ptr<FailingFileSystem> failing, StringConsole& console, RunReport& report) {
    FileSystemPlatform platform(std::move(failing));
    return RunSetup(console, platform, {}, {}, &report);
  }

  fs::path dir_;
  fs::path previous_;
};

// An edit made after the interview, while the run waits for the lock (or just before it takes
// it), is seen under the lock: the file is kept under a backup name, said and reported.
TEST_F(CommitReportTest, AnEditMadeBeforeTheLockIsKept) {
  for (const char* file : {"zarnagent.cfg", "workorder/test1.wo", "SendToTovakServer.cfg"}) {
    SCOPED_TRACE(file);
    const std::string written = Read(file);
    auto failing = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    failing->Before("Lock", 1, [file] { Append(file, "# the operator's\r\n"); });
    StringConsole console(kAnswers);
    RunReport report;
    EXPECT_EQ(kExitDone, Rerun(std::move(failing), console, report)) << console.errors();
    const std::string backup = std::string(file) + ".bak";
    EXPECT_EQ(written + "# the operator's\r\n", Read(backup));
    EXPECT_EQ(written, Read(file));
    EXPECT_NE(std::string::npos,
              console.output().find("\nThe " + Native(file) +
                                    " it replaced held other lines; it is kept as " +
                                    Native(backup) + "\n"))
        << console.output();
    EXPECT_TRUE(report.changed);
    ASSERT_EQ(1u, report.backups.size());
    EXPECT_EQ(file, report.backups[0].file);
    EXPECT_EQ(backup, report.backups[0].kept_as);
    fs::remove(backup);
  }
}

// A failure after every file is in place (the removal of the old file's second name, a
// directory's flush) is a failed run that changed the installation: the report and the
// transcript say what was replaced and kept.
TEST_F(CommitReportTest, AFailureAfterTheRenamesReportsWhatWasDone) {
  for (const char* primitive : {"Unlink", "Flush"}) {
    SCOPED_TRACE(primitive);
    Append("zarnagent.cfg", "# the operator's\r\n");
    auto failing = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    // The one file staged is flushed first; then its directory.
    failing->FailAt(primitive, std::string(primitive) == "Flush" ? 2 : 1);
    StringConsole console(kAnswers);
    RunReport report;
    EXPECT_EQ(kExitIncomplete, Rerun(std::move(failing), console, report));
    EXPECT_TRUE(report.changed);
    ASSERT_FALSE(report.entries.empty());
    EXPECT_EQ("zarnagent.cfg", report.entries[0].path);
    EXPECT_EQ(EntryAction::kReplace, report.entries[0].action);
    for (size_t i = 1; i < report.entries.size(); ++i) {
      EXPECT_EQ(EntryAction::kUnchanged, report.entries[i].action) << report.entries[i].path;
    }
    ASSERT_EQ(1u, report.backups.size());
    EXPECT_EQ("zarnagent.cfg.bak", report.backups[0].kept_as);
    EXPECT_EQ("zarnagent.cfg.bak", report.backup);
    EXPECT_NE(std::string::npos, console.output().find("  replaced   zarnagent.cfg\n"));
    EXPECT_TRUE(console.output().ends_with(kIncomplete)) << console.output();
    EXPECT_NE(std::string::npos, console.errors().find("Input/output error")) << console.errors();
    fs::remove("zarnagent.cfg.bak");
  }
}

// A reader that may not test the lock (the seam plays one who may not open the lock file),
// reading while a commit is paused between two of its renames, says that a run may be in
// progress and that what it found may mix that run's files: --check and --show-answers alike.
TEST_F(CommitReportTest, AReaderThatCannotTestTheLockSaysARunMayBeInProgress) {
  auto reader_fs = [] {
    auto fs = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    fs->lock_untestable = true;
    return fs;
  };
  const std::function<void(Console&, Platform&, RunReport*)> kReaders[] = {
      [](Console& console, Platform& platform, RunReport* report) {
        CheckInstall(console, platform, false, report);
      },
      [](Console& console, Platform& platform, RunReport* report) {
        ShowAnswers(console, platform, report);
      },
  };
  for (size_t i = 0; i < std::size(kReaders); ++i) {
    SCOPED_TRACE(i == 0 ? "--check" : "--show-answers");
    const auto& read = kReaders[i];
    auto failing = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    StringConsole reader_console("");
    RunReport reader_report;
    failing->Before("Rename", 3, [&] {
      FileSystemPlatform reader(reader_fs());
      read(reader_console, reader, &reader_report);
    });
    // Another AS2 name than the installation's: every file changes.
    std::string answers = kAnswers;
    answers.replace(0, 6, i == 0 ? "ACME02" : "ACME03");
    StringConsole console(answers);
    RunReport report;
    EXPECT_EQ(kExitDone, Rerun(std::move(failing), console, report)) << console.errors();
    EXPECT_TRUE(reader_report.run_may_be_in_progress);
    EXPECT_NE(std::string::npos, reader_console.errors().find(kRunMayBeInProgress))
        << reader_console.errors();

    // Once the run is over, nothing of it is left to say.
    StringConsole after("");
    RunReport after_report;
    FileSystemPlatform reader(reader_fs());
    read(after, reader, &after_report);
    EXPECT_FALSE(after_report.run_may_be_in_progress);
    EXPECT_EQ(std::string::npos, after.errors().find(kRunMayBeInProgress));
  }
}

}  // namespace
