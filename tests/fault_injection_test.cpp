// Faults injected on the real file system and on standard input, each run against a clean run
// with the same answers: the exit status, the messages naming what failed, old files kept
// whole, no temporary file left, and everything else written as the clean run writes it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Every file below `dir` with its contents.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& entry : ListTree(dir)) {
    if (entry.back() != '/') files[entry] = ReadFile(dir / entry);
  }
  return files;
}

bool HasTemporaryFile(const fs::path& dir) {
  for (const std::string& entry : ListTree(dir)) {
    if (fs::path(entry).filename().string().rfind(".zarn-setup-", 0) == 0) return true;
  }
  return false;
}

struct Fault {
  const char* name;
  // The messages hold the POSIX system's reasons, or the fault needs a POSIX system.
  bool posix_only;
  std::function<void(const fs::path&)> setup;  // Plants what is in the way, files with kOld.
  std::function<void(RunOptions&)> options;
  std::vector<std::string> planted;   // What the setup made, as ListTree names it.
  std::set<std::string> not_written;  // Entries of the clean run that this run cannot make.
  std::function<std::string(const fs::path&)> errors;  // Standard error, exactly.
};

void NoOptions(RunOptions&) {}

const char* const kWorkOrders[] = {"test1.wo",       "test2.wo",   "test3.wo",      "test4.wo",
                                   "test5.wo",       "addkeys.wo", "exportkeys.wo", "addkeys2.wo",
                                   "exportkeys2.wo", "tovak.wo",   "rararar.wo"};

std::set<std::string> WorkOrderDirectory() {
  std::set<std::string> paths = {"workorder/"};
  for (const char* name : kWorkOrders) paths.insert(std::string("workorder/") + name);
  return paths;
}

TEST(FaultInjection, ReportsWhatFailedAndWritesEverythingElse) {
  TempDir clean;
  RunResult clean_run = RunProgram(clean.path(), StandardAnswers());
  ASSERT_EQ(0, clean_run.status) << clean_run.err;
  const std::vector<std::string> clean_tree = ListTree(clean.path());
  const std::map<std::string, std::string> clean_files = Files(clean.path());

  const std::vector<Fault> faults = {
      {"configuration file name taken by a directory",
       true,
       [](const fs::path& dir) {
         fs::create_directory(dir / "zarnagent.cfg");
         WriteFile(dir / "zarnagent.cfg" / "notes", kOld);
       },
       NoOptions,
       {"zarnagent.cfg/", "zarnagent.cfg/notes"},
       {"zarnagent.cfg"},
       [](const fs::path&) {
         return std::string("zarn-setup: cannot write 'zarnagent.cfg': Is a directory\n");
       }},
      {"pairing file name taken by a directory",
       true,
       [](const fs::path& dir) { fs::create_directory(dir / "SendToTovakServer.cfg"); },
       NoOptions,
       {"SendToTovakServer.cfg/"},
       {"SendToTovakServer.cfg"},
       [](const fs::path&) {
         return std::string("zarn-setup: cannot write 'SendToTovakServer.cfg': Is a directory\n");
       }},
      {"workorder taken by a plain file",
       true,
       [](const fs::path& dir) { WriteFile(dir / "workorder", kOld); },
       NoOptions,
       {"workorder"},
       WorkOrderDirectory(),
       [](const fs::path& dir) {
         const std::string workorder = (dir / "workorder").string();
         std::string errors =
             "zarn-setup: cannot create directory '" + workorder + "': Not a directory\n";
         for (const char* name : kWorkOrders) {
           errors += "zarn-setup: cannot write '" + workorder + "/" + name + "': Not a directory\n";
         }
         return errors;
       }},
      {"file-size limit breaks writes part-way",
       true,
       [](const fs::path& dir) { WriteFile(dir / "zarnagent.cfg", kOld); },
       // Both configuration files outgrow the limit; the work orders stay below it.
       [](RunOptions& options) { options.file_size_limit = 512; },
       {"zarnagent.cfg"},
       {"zarnagent.cfg", "SendToTovakServer.cfg"},
       [](const fs::path&) {
         return std::string(
             "zarn-setup: cannot write 'zarnagent.cfg': File too large\n"
             "zarn-setup: cannot write 'SendToTovakServer.cfg': File too large\n");
       }},
  };

  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    if (fault.posix_only && ProgramIsWindows()) continue;
    TempDir dir;
    fault.setup(dir.path());
    RunOptions options;
    options.input = StandardAnswers();
    fault.options(options);
    RunResult run = RunProgram(dir.path(), options);

    EXPECT_EQ(2, run.status);
    EXPECT_EQ(AsPrinted(fault.errors(dir.path())), run.err);
    EXPECT_TRUE(run.out.ends_with(AsPrinted(kIncomplete)));
    // Exactly the clean run's tree, less what could not be made, plus what was in the way: no
    // temporary file anywhere.
    std::vector<std::string> tree = fault.planted;
    for (const std::string& entry : clean_tree) {
      if (!fault.not_written.count(entry)) tree.push_back(entry);
    }
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(tree, ListTree(dir.path()));
    for (const std::string& entry : fault.planted) {
      if (entry.back() != '/') {
        EXPECT_EQ(kOld, ReadFile(dir.path() / entry)) << entry;
      }
    }
    for (const auto& [path, contents] : clean_files) {
      if (!fault.not_written.count(path)) {
        EXPECT_EQ(contents, ReadFile(dir.path() / path)) << path;
      }
    }
  }
}

TEST(FaultInjection, ReadOnlyFileOfAnotherUserStaysWhole) {
  SKIP_FOR_WINDOWS_PROGRAM("POSIX users and permission bits");
  TempDir dir;
  RunOptions options;
  options.input = StandardAnswers();
  WriteFile(dir.path() / "zarnagent.cfg", kOld);
  if (geteuid() == 0) {
    // Root may write anything; run as an unprivileged user who owns the directory but not the
    // file.
    ASSERT_EQ(0, chown(dir.path().c_str(), kNobody, kNobody));
    ASSERT_EQ(0, chmod((dir.path() / "zarnagent.cfg").c_str(), 0644));
    options.user = kNobody;
  } else {
    ASSERT_EQ(0, chmod((dir.path() / "zarnagent.cfg").c_str(), 0444));
  }
  RunResult run = RunProgram(dir.path(), options);
  if (options.user && run.status == 126) {
    GTEST_SKIP() << "cannot switch to uid " << kNobody << " here";
  }
  if (options.user && run.status == 127) {
    GTEST_SKIP() << "the built program is not reachable for uid " << kNobody
                 << " (a parent directory of the build is closed to others)";
  }
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos,
            run.err.find("zarn-setup: cannot write 'zarnagent.cfg': Permission denied\n"))
      << run.err;
  EXPECT_EQ(kOld, ReadFile(dir.path() / "zarnagent.cfg"));
  EXPECT_TRUE(fs::exists(dir.path() / "SendToTovakServer.cfg"));
  EXPECT_TRUE(fs::exists(dir.path() / "workorder" / "rararar.wo"));
  EXPECT_FALSE(HasTemporaryFile(dir.path()));
}

TEST(FaultInjection, InputEndingBeforeTheInterviewIsCompleteWritesNothing) {
  const std::string answers = StandardAnswers();
  std::vector<RunOptions> runs;
  // Wine takes a closed descriptor 0 for one of its own files.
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
  RunResult run = RunProgram(twice.path(), second);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);

  std::map<std::string, std::string> expected = Files(once.path());
  expected["workorder/stranger.wo"] = kOld;
  expected["inbox/stranger.edi"] = kOld;
  EXPECT_EQ(expected, Files(twice.path()));
  std::vector<std::string> tree = ListTree(once.path());
  tree.push_back("inbox/stranger.edi");
  tree.push_back("workorder/stranger.wo");
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, ListTree(twice.path()));
}

}  // namespace
