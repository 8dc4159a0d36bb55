// The program's own arguments: --help and --version answer and exit, a faulty command line is
// a usage error; none of them reads the answers waiting on standard input or writes anything.

#include <gtest/gtest.h>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, OptionsAnswerWithoutInterviewOrFiles) {
  static const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    bool out_is_start;  // The usage text is checked whole by the unit tests.
    std::string err;
  } kRows[] = {
      {{"--help"}, 0, "Usage: zarn-setup [OPTION]...\n", true, ""},
      {{"--version"}, 0, "zarn-setup " ZARN_SETUP_VERSION "\n", false, ""},
      {{"--x"}, 64, "", false, "zarn-setup: unknown argument '--x'; try 'zarn-setup --help'\n"},
      {{"--help", "-v"},
       64,
       "",
       false,
       "zarn-setup: unknown argument '-v'; try 'zarn-setup --help'\n"},
  };
  for (const auto& row : kRows) {
    TempDir dir;
    RunOptions options;
    options.args = row.args;
    options.input = StandardAnswers();  // Would make a complete run, were it read.
    RunResult run = RunProgram(dir.path(), options);
    EXPECT_EQ(row.status, run.status) << row.args[0];
    const std::string out = AsPrinted(row.out);
    EXPECT_EQ(out, row.out_is_start ? run.out.substr(0, out.size()) : run.out) << row.args[0];
    EXPECT_EQ(AsPrinted(row.err), run.err) << row.args[0];
    EXPECT_TRUE(fs::is_empty(dir.path())) << row.args[0];
  }
}

}  // namespace
