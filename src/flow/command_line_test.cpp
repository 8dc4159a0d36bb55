/*
 * Tests how the command line is read and what is done with it before any installing:
 * `ParseCommandLine` over tables of arguments, the conflicts between options and which error wins,
 * the Windows "/?", `AnswerWithoutInstalling` printing without reading input, the width of the
 * usage text, and `CommandWithoutDryRun`. Most tests are tables whose rows go one by one through
 * the parser, comparing the action, the usage error and the fields set. `Shown` labels each
 * failure with the row's arguments, and `TryHelp` and `Unknown` build the one-line error text the
 * parser is held to.
 */
#include "flow/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/string_console.h"
#include "platform/platform.h"

namespace {

using Action = CommandLine::Action;

// The form every usage error takes: one line with the program's name, the reason and a pointer to
// --help, ended by a line feed. For example, TryHelp("x") gives "zarn-setup: x; try 'zarn-setup
// --help'\n".
std::string TryHelp(const std::string& what) {
  return "zarn-setup: " + what + "; try 'zarn-setup --help'\n";
}
// The argument is quoted exactly as given, so an empty argument reads as "unknown argument ''".
std::string Unknown(const std::string& arg) { return TryHelp("unknown argument '" + arg + "'"); }

// Brackets around each argument make empty arguments and blanks visible in a failure message: {"",
// "a b"} shows as "[][a b]".
std::string Shown(const std::vector<std::string_view>& args) {
  std::string shown;
  for (std::string_view arg : args) shown += "[" + std::string(arg) + "]";
  return shown;
}

TEST(ParseCommandLine, ReadsOptionsAsGnuToolsDo) {
  static const std::string k199Url = "http://t.example/" + std::string(182, 'p');
  static const std::string k199File = std::string(195, 'r') + ".cer";
  // An empty optional in a row means the option was not given and the parser must leave that field
  // empty too.
  static const struct {
    std::vector<std::string_view> args;
    Action action;
    std::optional<std::string> directory;
    std::optional<std::string> answers;
    std::optional<std::string> test_server_url;
    std::optional<std::string> partner_url;
  } kRows[] = {
      {{}, Action::kRun, {}, {}, {}, {}},
      {{"--"}, Action::kRun, {}, {}, {}, {}},
      {{"--help"}, Action::kHelp, {}, {}, {}, {}},
      {{"--version"}, Action::kVersion, {}, {}, {}, {}},
      {{"--version", "--help"}, Action::kVersion, {}, {}, {}, {}},  // The first one wins.
      {{"--help", "--version", "--help"}, Action::kHelp, {}, {}, {}, {}},
      {{"--he"}, Action::kHelp, {}, {}, {}, {}},  // A unique beginning is enough.
      {{"-h"}, Action::kHelp, {}, {}, {}, {}},
      {{"-hC", "x"}, Action::kHelp, "x", {}, {}, {}},
      {{"--version", "-h"}, Action::kVersion, {}, {}, {}, {}},
      {{"-C", "/opt/agent"}, Action::kRun, "/opt/agent", {}, {}, {}},
      {{"-C/opt/agent"}, Action::kRun, "/opt/agent", {}, {}, {}},
      {{"--directory=/opt/agent"}, Action::kRun, "/opt/agent", {}, {}, {}},
      {{"--directory", "-"}, Action::kRun, "-", {}, {}, {}},
      {{"--dir", "a", "-C", "b"}, Action::kRun, "b", {}, {}, {}},  // The last one wins.
      {{"--answers", "-"}, Action::kRun, {}, "-", {}, {}},
      {{"--answers=site.txt", "-C", "x"}, Action::kRun, "x", "site.txt", {}, {}},
      {{"--test-server-url=https://tovak.example/as2", "--partner-url", "http://10.1.1.1:80/"},
       Action::kRun,
       {},
       {},
       "https://tovak.example/as2",
       "http://10.1.1.1:80/"},
      {{"--help", "-C", "x"}, Action::kHelp, "x", {}, {}, {}},
      // 199 bytes, as much as a field holds.
      {{"--test-server-url", k199Url, "--partner-url", k199Url},
       Action::kRun, {}, {}, k199Url, k199Url},
  };
  // Every row here is meant to parse, so `usageError` must stay empty for each of them.
  for (const auto& row : kRows) {
    const CommandLine parsed = ParseCommandLine(row.args);
    // The parser's own message is streamed after the arguments, so a row refused by mistake shows
    // why it was refused.
    EXPECT_EQ(row.action, parsed.action) << Shown(row.args) << parsed.usageError;
    EXPECT_EQ("", parsed.usageError) << Shown(row.args);
    EXPECT_EQ(row.directory, parsed.directory) << Shown(row.args);
    EXPECT_EQ(row.answers, parsed.answersFile) << Shown(row.args);
    EXPECT_EQ(row.test_server_url, parsed.AnswerOption("test-server-url")) << Shown(row.args);
    EXPECT_EQ(row.partner_url, parsed.AnswerOption("partner-url")) << Shown(row.args);
  }
  // The certificate file has no column in the table, so its 199-byte limit is checked apart, on a
  // value that is not a URL.
  const std::vector<std::string_view> longest_file = {"--partner-certificate-file", k199File};
  EXPECT_EQ(k199File, ParseCommandLine(longest_file).AnswerOption("partner-certificate-file"));
}

TEST(ParseCommandLine, ReadsTheOptionsOfReadingBackAndSaving) {
  CommandLine parsed = ParseCommandLine(std::vector<std::string_view>{
      "--partner-certificate-file", "rararar-2026.cer", "--save-answers=site.txt"});
  EXPECT_EQ(Action::kRun, parsed.action) << parsed.usageError;
  EXPECT_EQ("rararar-2026.cer", parsed.AnswerOption("partner-certificate-file"));
  EXPECT_EQ("site.txt", parsed.saveAnswers);
  // `parsed` is overwritten by a fresh result, so nothing from the first command line carries over
  // to this one.
  parsed = ParseCommandLine(std::vector<std::string_view>{"-C", "/opt/agent", "--show-answers"});
  EXPECT_EQ(Action::kShowAnswers, parsed.action) << parsed.usageError;
  EXPECT_EQ("/opt/agent", parsed.directory);
  // --help still wins, as over installing.
  parsed = ParseCommandLine(std::vector<std::string_view>{"--show-answers", "--help"});
  // Alone with --help, --show-answers is no conflict, so the result is plain help rather than a
  // usage error.
  EXPECT_EQ(Action::kHelp, parsed.action);
}

// A fault anywhere makes the whole line a usage error, --help next to it included.
TEST(ParseCommandLine, RefusesFaultsWithOneLine) {
  static const std::string kLongUrl = "http://rar.example/" + std::string(181, 'p');
  static const std::string k200Url = "http://t.example/" + std::string(183, 'p');
  static const std::string k200File = std::string(196, 'r') + ".cer";
  static const struct {
    std::vector<std::string_view> args;
    std::string error;
  } kRows[] = {
      {{"--x"}, Unknown("--x")},
      {{"--help", "--x"}, Unknown("--x")},
      {{"-H"}, Unknown("-H")},
      {{"-h", "x"}, Unknown("x")},
      {{"-hx"}, Unknown("-x")},
      {{"--help", "-v"}, Unknown("-v")},
      {{"--HELP"}, Unknown("--HELP")},
      {{"--help=all"}, Unknown("--help=all")},
      {{""}, Unknown("")},
      {{"answers.txt"}, Unknown("answers.txt")},
      {{"--help", "answers.txt"}, Unknown("answers.txt")},
      {{"--", "--help"}, Unknown("--help")},
      {{"-C"}, TryHelp("option '--directory' needs a value")},
      {{"--answers"}, TryHelp("option '--answers' needs a value")},
      {{"--help", "--partner-url"}, TryHelp("option '--partner-url' needs a value")},
      {{"-C", ""}, TryHelp("--directory: The value is empty")},
      {{"--answers="}, TryHelp("--answers: The value is empty")},
      {{"--test-server-url=ftp://tovak.example/"},
       TryHelp("--test-server-url: Only an http:// or https:// URL is allowed")},
      {{"--partner-url", "http://rar.example/a b"},
       TryHelp("--partner-url: Blanks and control characters are not allowed")},
      {{"--partner-url", kLongUrl}, TryHelp("--partner-url: Longer than 199 characters")},
      {{"--partner-certificate-file=-rar.cer"},
       TryHelp("--partner-certificate-file: A certificate file name may not begin with \"-\"")},
      {{"--save-answers"}, TryHelp("option '--save-answers' needs a value")},
      {{"--show-answers=x"}, Unknown("--show-answers=x")},
      // --show-answers writes nothing, so what would be written has no place beside it.
      {{"--show-answers", "--answers", "a.txt"},
       TryHelp("--show-answers takes no other option but --directory and --json")},
      {{"--partner-certificate-file", "r.cer", "--show-answers"},
       TryHelp("--show-answers takes no other option but --directory and --json")},
      // Looking changes nothing already: a dry run of it is a fault, not a no-op.
      {{"--show-answers", "--dry-run"},
       TryHelp("--show-answers takes no other option but --directory and --json")},
      {{"--check", "-n"}, TryHelp("--check takes no answers and changes nothing")},
      // 200 bytes: one more than a field holds.
      {{"--test-server-url", k200Url}, TryHelp("--test-server-url: Longer than 199 characters")},
      {{"--partner-url", k200Url}, TryHelp("--partner-url: Longer than 199 characters")},
      {{"--partner-certificate-file", k200File},
       TryHelp("--partner-certificate-file: Longer than 199 characters")},
  };
  // Each row must come out as a usage error with exactly its one line. Rows with --help in them
  // show that a fault is never hidden by help, and "-hx" shows that in a cluster of short options
  // the bad letter is reported as an option of its own.
  for (const auto& row : kRows) {
    const CommandLine parsed = ParseCommandLine(row.args);
    EXPECT_EQ(Action::kUsageError, parsed.action) << Shown(row.args);
    EXPECT_EQ(row.error, parsed.usageError) << Shown(row.args);
  }
}

// The switches of a run that plans or reports, and the runs they need.
TEST(ParseCommandLine, PlanAndReportSwitches) {
  // An empty `error` means the row is expected to parse.
  static const struct {
    std::vector<std::string_view> args;
    bool dry_run;
    bool diff;
    bool json;
    std::string error;
  } kRows[] = {
      {{"-n"}, true, false, false, ""},
      {{"--dry-run", "--diff"}, true, true, false, ""},
      {{"--dr", "--dif"}, true, true, false, ""},
      {{"--json", "--answers", "-"}, false, false, true, ""},
      {{"-n", "--json", "--answers=a", "--diff"}, true, true, true, ""},
      {{"--help", "--json"}, false, false, true, ""},  // Help is printed as ever.
      {{"--diff"}, false, true, false, TryHelp("--diff needs --dry-run or --check")},
      {{"--json", "-n"},
       true,
       false,
       true,
       TryHelp("--json needs --answers, --set, --check or --show-answers: the interview is a dialogue")},
      {{"--jso", "--x"}, false, false, true, Unknown("--x")},
      {{"--x", "--json"}, false, false, true, Unknown("--x")},
      {{"--x", "--", "--json"}, false, false, false, Unknown("--x")},
      {{"-nx"}, true, false, false, Unknown("-x")},
      {{"--d"}, false, false, false, Unknown("--d")},  // --directory, --dry-run or --diff.
  };
  // `json` is compared even for a usage error, because the parser keeps it set when the arguments
  // ask for it. {"--x", "--json"} still has it, while after "--" the word "--json" is an operand
  // and `json` stays false.
  for (const auto& row : kRows) {
    const CommandLine parsed = ParseCommandLine(row.args);
    EXPECT_EQ(row.error, parsed.usageError) << Shown(row.args);
    EXPECT_EQ(row.json, parsed.json) << Shown(row.args);
    // For a usage error, only the message and `json` are promised. `dryRun` and `diff` are
    // compared just for rows that parse.
    if (!row.error.empty()) continue;
    EXPECT_EQ(row.dry_run, parsed.dryRun) << Shown(row.args);
    EXPECT_EQ(row.diff, parsed.diff) << Shown(row.args);
  }
}

// Options that do not go together: each conflict, broken and kept, and which error wins when
// several apply. --help and --version win over them all but --show-answers with answers; a
// fault in the arguments wins over any of them.
TEST(ParseCommandLine, RefusesOptionsThatDoNotGoTogether) {
  // The one line for each conflict. The rows below check each conflict both broken and kept, then
  // which message wins when several apply.
  const std::string show_answers =
      TryHelp("--show-answers takes no other option but --directory and --json");
  const std::string check = TryHelp("--check takes no answers and changes nothing");
  const std::string diff = TryHelp("--diff needs --dry-run or --check");
  const std::string warn_days = TryHelp("--warn-days needs --check");
  const std::string json = TryHelp(
      "--json needs --answers, --set, --check or --show-answers: the interview is a dialogue");
  // The rows with two or more conflicts show their order of precedence: --show-answers, then
  // --check, --diff, --warn-days and --json.
  const struct {
    std::vector<std::string_view> args;
    Action action;
    std::string error;
  } kRows[] = {
      {{"--show-answers", "--set", "city=Ulm"}, Action::kUsageError, show_answers},
      {{"--show-answers", "--save-answers=a.txt", "--help"}, Action::kUsageError, show_answers},
      {{"--show-answers", "--json", "-C", "x"}, Action::kShowAnswers, ""},

      {{"--check", "--show-answers"}, Action::kUsageError, check},
      {{"--check", "--set", "city=Ulm"}, Action::kUsageError, check},
      {{"--partner-url=", "--check"}, Action::kUsageError, check},
      {{"--check", "--diff", "--warn-days=0", "--json", "-C", "x"}, Action::kCheck, ""},

      {{"--diff", "--show-answers"}, Action::kUsageError, diff},
      {{"--diff", "--answers", "a.txt"}, Action::kUsageError, diff},

      {{"--warn-days", "7"}, Action::kUsageError, warn_days},
      {{"--warn-days=7", "-n"}, Action::kUsageError, warn_days},
      {{"--warn-days=7", "--show-answers"}, Action::kUsageError, warn_days},

      {{"--json"}, Action::kUsageError, json},
      {{"--json", "--save-answers", "a.txt"}, Action::kUsageError, json},
      {{"--json", "--set", "city=Ulm"}, Action::kRun, ""},

      // The first conflict in that order wins.
      {{"--check", "--show-answers", "--answers=a.txt"}, Action::kUsageError, show_answers},
      {{"--show-answers", "--answers=a.txt", "--diff", "--warn-days=7"},
       Action::kUsageError,
       show_answers},
      {{"--warn-days=7", "--diff", "--json"}, Action::kUsageError, diff},
      {{"--json", "--warn-days=7"}, Action::kUsageError, warn_days},

      // --help and --version win over the others.
      {{"--version", "--check", "--answers", "a.txt"}, Action::kVersion, ""},
      {{"--help", "--diff", "--warn-days=7", "--json"}, Action::kHelp, ""},
      {{"--check", "--help"}, Action::kHelp, ""},

      // A fault in the arguments wins over any conflict.
      {{"--show-answers", "--answers", "a.txt", "--x"}, Action::kUsageError, Unknown("--x")},
      {{"--json", "--warn-days=x"},
       Action::kUsageError,
       TryHelp("--warn-days: Not a number of days from 0 to 3650")},
  };
  // Both the action and the message are compared, so a conflict cannot pass by yielding some other
  // usage error.
  for (const auto& row : kRows) {
    const CommandLine parsed = ParseCommandLine(row.args);
    EXPECT_EQ(row.action, parsed.action) << Shown(row.args);
    EXPECT_EQ(row.error, parsed.usageError) << Shown(row.args);
  }
}

// "/?" asks for help on Windows, as there; elsewhere it is an operand like any other.
TEST(ParseCommandLine, TakesTheWindowsWordForHelpOnWindowsOnly) {
  // Windows is recognised by its path separator being a backslash.
  const bool windows = Platform::kSeparator == '\\';
  static const std::vector<std::string_view> kAlone = {"/?"};
  const CommandLine alone = ParseCommandLine(kAlone);
  // Elsewhere "/?" is an operand, and operands are refused as unknown arguments.
  EXPECT_EQ(windows ? Action::kHelp : Action::kUsageError, alone.action);
  EXPECT_EQ(windows ? "" : Unknown("/?"), alone.usageError);

  static const std::vector<std::string_view> kWithFault = {"/?", "--x"};
  // On Windows "/?" is help, so "--x" is the only fault. Elsewhere both are faults and the first
  // one, "/?", is the one reported.
  EXPECT_EQ(Unknown(windows ? "--x" : "/?"), ParseCommandLine(kWithFault).usageError);
  static const std::vector<std::string_view> kAfterOptions = {"--", "/?"};
  // After "--" no word is read as an option, so "/?" is an operand even on Windows.
  EXPECT_EQ(Unknown("/?"), ParseCommandLine(kAfterOptions).usageError);
  static const std::vector<std::string_view> kAsValue = {"-C", "/?"};
  // As the value of -C, "/?" is just a directory name.
  EXPECT_EQ(std::optional<std::string>("/?"), ParseCommandLine(kAsValue).directory);
}

TEST(AnswerWithoutInstalling, PrintsWithoutReading) {
  // The console is given input only so that the test can prove none of it is read.
  const std::string input = "ACME01\n1\n";
  static const struct {
    std::vector<std::string_view> args;
    std::optional<int> status;
    std::string output;
    std::string errors;
  } kRows[] = {
      {{"-C", "x"}, std::nullopt, "", ""},
      {{"--help"}, 0, UsageText(), ""},
      {{"--version"}, 0, "zarn-setup " ZARN_SETUP_VERSION "\n", ""},
      {{"--x"}, 64, "", Unknown("--x")},
  };
  // Each row gets a fresh console, so the output and errors compared are that row's alone. The row
  // that asks to install gets no status and prints nothing, and the unknown option yields status
  // 64 and its message on the error stream.
  for (const auto& row : kRows) {
    StringConsole console(input);
    EXPECT_EQ(row.status, AnswerWithoutInstalling(console, ParseCommandLine(row.args)))
        << Shown(row.args);
    EXPECT_EQ(row.output, console.output()) << Shown(row.args);
    EXPECT_EQ(row.errors, console.errors()) << Shown(row.args);
    // The whole input left unread shows that printing help, the version or an error never waits on
    // the operator.
    EXPECT_EQ(input, console.unread()) << Shown(row.args);
  }
}

// Each line of the usage text is held to at most 79 characters, its line feed not counted.
TEST(AnswerWithoutInstalling, UsageTextFitsATerminal) {
  const std::string& text = UsageText();
  size_t start = 0;
  // `start` is where a line begins and `end` its line feed. When no further feed is found, `start`
  // sits just past the last one.
  for (size_t end = text.find('\n'); end != std::string_view::npos;
       start = end + 1, end = text.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
  }
  // If the text ended with a line that has no feed, `start` would fall short of the size. That
  // unfinished line would also have escaped the length check above.
  EXPECT_EQ(text.size(), start) << "the text ends with a line feed";
}

}  // namespace

namespace {

// The command a dry run names to carry out its plan: the words as given, but for the options of
// the dry run, wherever getopt_long took them; a value that looks like one of them is a value.
TEST(CommandWithoutDryRun, LeavesOutTheDryRunAndItsDiff) {
  const bool windows = Platform::kSeparator == '\\';
  static const struct {
    std::vector<std::string_view> args;
    std::string command;
  } kRows[] = {
      {{"--answers", "a.txt", "--dry-run"}, "zarn-setup --answers a.txt"},
      {{"-n", "--diff", "-C", "agent", "--answers=-"}, "zarn-setup -C agent --answers=-"},
      // Cut to a beginning, run together with other short options.
      {{"--dry", "--dif", "-nCagent", "--ans", "a.txt"}, "zarn-setup -Cagent --ans a.txt"},
      {{"-nC", "agent", "--answers", "a.txt"}, "zarn-setup -C agent --answers a.txt"},
      // Values that look like the options left out.
      {{"-C", "-n", "--answers", "--diff", "-n"}, "zarn-setup -C -n --answers --diff"},
      {{"--directory=--dry-run", "-n", "--answers", "a.txt"},
       "zarn-setup --directory=--dry-run --answers a.txt"},
  };
  // Each row has a dry-run option and must parse as an install, which `CommandWithoutDryRun`
  // requires; ASSERT stops the test there, before that function sees arguments that do not parse.
  // The parser's `applyCommand` must then equal what the free function gives.
  for (const auto& row : kRows) {
    ASSERT_EQ(Action::kRun, ParseCommandLine(row.args).action) << Shown(row.args);
    EXPECT_EQ(row.command, CommandWithoutDryRun(row.args)) << Shown(row.args);
    EXPECT_EQ(row.command, ParseCommandLine(row.args).applyCommand) << Shown(row.args);
  }
  // A word a shell would read otherwise is quoted as this system's shell quotes it.
  const std::vector<std::string_view> quoted = {"-n", "--answers", "my answers.txt",
                                                "--partner-url", "https://r.example/?a=1&b='2'"};
  // Each word with a blank or shell sign is quoted. Windows uses double quotes; elsewhere single
  // quotes are used, and each single quote inside is written as '\'' (close, escaped quote,
  // reopen).
  EXPECT_EQ(windows ? "zarn-setup --answers \"my answers.txt\" --partner-url "
                      "\"https://r.example/?a=1&b='2'\""
                    : "zarn-setup --answers 'my answers.txt' --partner-url "
                      "'https://r.example/?a=1&b='\\''2'\\'''",
            CommandWithoutDryRun(quoted));
  // Without a dry run, `applyCommand` stays empty.
  EXPECT_EQ("", ParseCommandLine(std::vector<std::string_view>{"--answers", "a.txt"}).applyCommand);
}

}  // namespace
