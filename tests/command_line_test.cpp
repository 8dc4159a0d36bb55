// The program's own arguments: --help (-h, and /? on Windows) and --version answer and exit, a
// faulty command line is a usage error; none of them reads the answers waiting on standard input or
// writes anything.

#include <gtest/gtest.h>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, OptionsAnswerWithoutInterviewOrFiles) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
    bool out_is_start;  // The usage text is checked whole by the unit tests.
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"--help"}, 0, "Usage: zarn-setup [OPTION]...\n", true, ""},
      {{"-h"}, 0, "Usage: zarn-setup [OPTION]...\n", true, ""},
      // What a Windows operator types for help; an operand elsewhere.
      ProgramIsWindows() ? Row{{"/?"}, 0, "Usage: zarn-setup [OPTION]...\n", true, ""}
                         : Row{{"/?"},
                               64,
                               "",
                               false,
                               "zarn-setup: unknown argument '/?'; try 'zarn-setup --help'\n"},
      {{"--version"}, 0, "zarn-setup " ZARN_SETUP_VERSION "\n", false, ""},
      {{"--x"}, 64, "", false, "zarn-setup: unknown argument '--x'; try 'zarn-setup --help'\n"},
      {{"--help", "-v"},
       64,
       "",
       false,
       "zarn-setup: unknown argument '-v'; try 'zarn-setup --help'\n"},
  };
  for (const Row& row : rows) {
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

// The usage text speaks the words of the system the program runs on. On Windows "/?" gives the
// same text, which names the console's keys, the manual beside the program and Windows paths;
// nowhere does it speak of what only the other system has.
TEST(CommandLine, HelpInTheWordsOfItsSystem) {
  TempDir dir;
  RunOptions options;
  options.args = {"--help"};
  const RunResult help = RunProgram(dir.path(), options);
  ASSERT_EQ(0, help.status) << help.err;
  if (ProgramIsWindows()) {
    options.args = {"/?"};
    const RunResult alias = RunProgram(dir.path(), options);
    EXPECT_EQ(0, alias.status);
    EXPECT_EQ(help.out, alias.out);
  }
  static const struct {
    const char* words;
    bool on_windows;
    bool on_posix;
  } kRows[] = {
      {"-h, --help, /?", true, false},
      {"Ctrl-Z then Enter", true, false},
      {"Ctrl-C", true, false},
      {"See zarn-setup.txt, beside zarn-setup.exe,", true, false},
      {"--directory C:\\ZarnAgent", true, false},
      {"workorder\\*.wo", true, false},
      {"(see zarn-setup.txt and its example answer file)", true, false},
      {"zarn-setup(1)", false, true},
      {"workorder/*.wo", false, true},
      {"(see zarn-setup(1) and its example answer file)", false, true},
      // A path to the example is named by the installed program only, where it finds the file.
      {"examples", false, false},
      {"Ctrl-D", false, false},
      {"/opt", false, false},
      {"umask", false, false},
      {"root", false, false},
  };
  for (const auto& row : kRows) {
    const bool expected = ProgramIsWindows() ? row.on_windows : row.on_posix;
    EXPECT_EQ(expected, help.out.find(row.words) != std::string::npos) << row.words;
  }
}

}  // namespace
