// What a run leaves on disk: the files for the standard answers byte for byte, and the directory
// tree wherever the run starts. The faults that stop an output step are in
// fault_injection_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";
const char* const kDirs[] = {
    "error/",
    "log/",
    "notice/",
    "pki/",
    "receipt/",
    "inbox/",
    "inbox/ACME01/",
    "inbox/08925485US00/",
    "outbox/",
    "outbox/tovak/",
    "outbox/08925485US00/",
    "workorder/",
};

// The files a run writes, relative to the directory it runs in.
std::vector<std::string> OutputFiles() {
  std::vector<std::string> files = {"zarnagent.cfg", "SendToTovakServer.cfg"};
  for (const char* name :
       {"test1.wo", "test2.wo", "test3.wo", "test4.wo", "test5.wo", "addkeys.wo", "exportkeys.wo",
        "addkeys2.wo", "exportkeys2.wo", "tovak.wo", "rararar.wo"}) {
    files.push_back(std::string("workorder/") + name);
  }
  return files;
}

// What a run leaves in an empty directory, sorted as ListTree gives it; `more` is added.
std::vector<std::string> FullTree(const std::vector<std::string>& more = {}) {
  std::vector<std::string> tree = OutputFiles();
  tree.insert(tree.end(), std::begin(kDirs), std::end(kDirs));
  tree.insert(tree.end(), more.begin(), more.end());
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Needs the whole interview: the golden files hold every answer of the standard set.
TEST(OutputRun, StandardAnswersGiveTheGoldenFiles) {
  TempDir dir;
  RunResult run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find(AsPrinted(kComplete + kCreatedFirst)));
  for (const std::string& file : OutputFiles()) {
    EXPECT_EQ(ReadFixture("standard/" + file), ReadFile(dir.path() / file)) << file;
  }
}

TEST(OutputRun, OneRunMakesTheWholeTree) {
  TempDir dir;
  RunResult run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(FullTree(), ListTree(dir.path()));
}

// A directory such as "C:\Program Files\Zarn Agent" with letters beyond ASCII: shown as it is, in
// UTF-8, and the whole installation lands in it.
TEST(OutputRun, DirectoryWithSpacesAndLettersBeyondAscii) {
  TempDir dir;
  const fs::path install = dir.path() / "Program Files" / "Zarn Agent \xc3\x84\xc3\xa9";
  fs::create_directories(install);
  RunResult run = RunProgram(install, StandardAnswers());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(run.out.starts_with(AsPrinted("\nInstalling in - " + ShownPath(install) + "\n")))
      << run.out;
  EXPECT_EQ(FullTree(), ListTree(install));
  EXPECT_EQ(ReadFixture("standard/zarnagent.cfg"), ReadFile(install / "zarnagent.cfg"));
}

// A current directory of any length the system allows is the installation directory, and named.
TEST(OutputRun, InstallDirectoryOf199And300Bytes) {
  // Windows starts no program in a current directory of MAX_PATH (260) characters or more.
  for (size_t length : {size_t{199}, size_t{ProgramIsWindows() ? 250u : 300u}}) {
    SCOPED_TRACE(length);
    TempDir dir;
    fs::path path = dir.path();
    while (ShownPath(path).size() < length) {
      path /= std::string(std::min<size_t>(length - ShownPath(path).size() - 1, 50), 'd');
    }
    ASSERT_EQ(length, ShownPath(path).size());
    fs::create_directories(path);

    RunResult run = RunProgram(path, StandardAnswers());
    EXPECT_EQ(0, run.status);
    EXPECT_TRUE(run.out.starts_with(AsPrinted("\nInstalling in - " + ShownPath(path) + "\n")))
        << run.out;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find(AsPrinted(kComplete + kCreatedFirst)));
    EXPECT_EQ(FullTree(), ListTree(path));
  }
}

}  // namespace
