// What a run leaves on disk: the files for the standard answers byte for byte, the directory
// tree, a second run in the same place, and the output steps that cannot be done.

#include <gtest/gtest.h>

#include <algorithm>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";
const std::string kIncomplete = "\n\n **** Configuration Incomplete **** \n\n";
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
  EXPECT_TRUE(run.out.ends_with(kComplete));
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

TEST(OutputRun, SecondRunReplacesTheFilesAndLeavesEverythingElse) {
  TempDir dir;
  ASSERT_EQ(0, RunProgram(dir.path(), StandardAnswers()).status);
  std::vector<std::string> first_run;
  for (const std::string& file : OutputFiles()) {
    first_run.push_back(ReadFile(dir.path() / file));
    // Longer than anything a run writes, so that a file not replaced whole shows.
    WriteFile(dir.path() / file, std::string(5000, '#'));
  }
  WriteFile(dir.path() / "workorder" / "mine.wo", "<xml>\r\nkept\r\n");
  WriteFile(dir.path() / "inbox" / "message.edi", "kept");

  RunResult run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(run.out.ends_with(kComplete));
  for (size_t i = 0; i < first_run.size(); ++i) {
    EXPECT_EQ(first_run[i], ReadFile(dir.path() / OutputFiles()[i])) << OutputFiles()[i];
  }
  EXPECT_EQ("<xml>\r\nkept\r\n", ReadFile(dir.path() / "workorder" / "mine.wo"));
  EXPECT_EQ("kept", ReadFile(dir.path() / "inbox" / "message.edi"));
  EXPECT_EQ(FullTree({"inbox/message.edi", "workorder/mine.wo"}), ListTree(dir.path()));
}

TEST(OutputRun, ConfigurationFileThatIsADirectoryIsReportedAndTheRestWritten) {
  TempDir dir;
  fs::create_directory(dir.path() / "zarnagent.cfg");
  WriteFile(dir.path() / "zarnagent.cfg" / "notes", "kept");
  RunResult run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("zarn-setup: cannot write 'zarnagent.cfg': Is a directory\n", run.err);
  EXPECT_TRUE(run.out.ends_with(kIncomplete));
  EXPECT_EQ("kept", ReadFile(dir.path() / "zarnagent.cfg" / "notes"));
  std::vector<std::string> tree = FullTree({"zarnagent.cfg/", "zarnagent.cfg/notes"});
  tree.erase(std::find(tree.begin(), tree.end(), "zarnagent.cfg"));
  EXPECT_EQ(tree, ListTree(dir.path()));  // No temporary file anywhere.
}

TEST(OutputRun, WriteCutShortLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string old_contents = "<xml>\r\n\r\nold configuration\r\n</xml>\r\n";
  WriteFile(dir.path() / "zarnagent.cfg", old_contents);
  // A long AS2 name, confirmed by an empty line, makes the configuration file (over 4 KB) the
  // one file the limit stops; the pairing file stays under 2 KB.
  RunOptions options;
  options.input = StandardAnswers(std::string(199, 'N') + "\n");
  options.file_size_limit = 3000;
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("zarn-setup: cannot write 'zarnagent.cfg': File too large\n", run.err);
  EXPECT_EQ(old_contents, ReadFile(dir.path() / "zarnagent.cfg"));
  std::vector<std::string> tree = FullTree({"inbox/" + std::string(199, 'N') + "/"});
  tree.erase(std::find(tree.begin(), tree.end(), "inbox/ACME01/"));
  EXPECT_EQ(tree, ListTree(dir.path()));  // No temporary file anywhere.
}

TEST(OutputRun, WorkOrderDirectoryBlockedByAFileIsReported) {
  TempDir dir;
  WriteFile(dir.path() / "workorder", "kept");
  RunResult run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(2, run.status);
  const std::string workorder = (dir.path() / "workorder").string();
  std::string expected_err =
      "zarn-setup: cannot create directory '" + workorder + "': Not a directory\n";
  for (const std::string& file : OutputFiles()) {
    if (file.starts_with("workorder/")) {
      expected_err +=
          "zarn-setup: cannot write '" + (dir.path() / file).string() + "': Not a directory\n";
    }
  }
  EXPECT_EQ(expected_err, run.err);
  EXPECT_TRUE(run.out.ends_with(kIncomplete));
  EXPECT_EQ("kept", ReadFile(dir.path() / "workorder"));
  std::vector<std::string> tree = {"zarnagent.cfg", "SendToTovakServer.cfg", "workorder"};
  tree.insert(tree.end(), std::begin(kDirs), std::end(kDirs) - 1);
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, ListTree(dir.path()));
}

// A current directory too long for the installation directory leaves it empty; every path is
// then relative, so the tree still lands where the operator is, and nothing at the root.
TEST(OutputRun, OverlongCurrentDirectoryStillGetsTheTree) {
  TempDir dir;
  fs::path path = dir.path();
  while (path.string().size() < 200) {
    path /= std::string(std::min<size_t>(200 - path.string().size() - 1, 50), 'd');
  }
  ASSERT_EQ(200u, path.string().size());
  fs::create_directories(path);
  const std::vector<std::string> top_level = {"zarnagent.cfg", "SendToTovakServer.cfg",
                                              "error",         "log",
                                              "notice",        "pki",
                                              "receipt",       "inbox",
                                              "outbox",        "workorder"};
  std::vector<bool> at_root_before;
  for (const std::string& name : top_level) at_root_before.push_back(fs::exists("/" + name));

  RunResult run = RunProgram(path, StandardAnswers());
  EXPECT_EQ(0, run.status);
  EXPECT_TRUE(run.err.starts_with("_getcwd error: ")) << run.err;
  EXPECT_TRUE(run.out.ends_with(kComplete));
  EXPECT_EQ(FullTree(), ListTree(path));
  for (size_t i = 0; i < top_level.size(); ++i) {
    EXPECT_EQ(at_root_before[i], fs::exists("/" + top_level[i])) << top_level[i];
  }
}

}  // namespace
