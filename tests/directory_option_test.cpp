// --directory (-C): the run installs into the directory named, made with its parents when
// missing, exactly as if it had been started there; a directory that cannot be had stops the
// run before a question is asked.

#include <gtest/gtest.h>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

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
