#include "flow/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/string_console.h"

namespace {

const std::string kInput = "ACME01\n1\n";
const std::string kVersion = "zarn-setup " ZARN_SETUP_VERSION "\n";

std::string UsageError(const std::string& arg) {
  return "zarn-setup: unknown argument '" + arg + "'; try 'zarn-setup --help'\n";
}

TEST(HandleArguments, AnswersHelpVersionAndUnknownArgumentsWithoutReading) {
  static const struct {
    std::vector<std::string_view> args;
    std::optional<int> status;
    std::string output;
    std::string errors;
  } kRows[] = {
      {{}, std::nullopt, "", ""},
      {{"--help"}, 0, std::string(kUsageText), ""},
      {{"--version"}, 0, kVersion, ""},
      {{"--version", "--help"}, 0, kVersion, ""},  // The first one asked for is answered.
      {{"--help", "--help"}, 0, std::string(kUsageText), ""},
      {{"--x"}, 64, "", UsageError("--x")},
      {{"--help", "--x"}, 64, "", UsageError("--x")},
      {{"-h"}, 64, "", UsageError("-h")},
      {{"--HELP"}, 64, "", UsageError("--HELP")},
      {{"--help=all"}, 64, "", UsageError("--help=all")},
      {{"--"}, 64, "", UsageError("--")},
      {{""}, 64, "", UsageError("")},
      {{"answers.txt"}, 64, "", UsageError("answers.txt")},
  };
  for (const auto& row : kRows) {
    std::string args;
    for (std::string_view arg : row.args) args += "[" + std::string(arg) + "]";
    StringConsole console(kInput);
    EXPECT_EQ(row.status, HandleArguments(console, row.args)) << args;
    EXPECT_EQ(row.output, console.output()) << args;
    EXPECT_EQ(row.errors, console.errors()) << args;
    EXPECT_EQ(kInput, console.unread()) << args;
  }
}

TEST(HandleArguments, UsageTextFitsATerminal) {
  size_t start = 0;
  for (size_t end = kUsageText.find('\n'); end != std::string_view::npos;
       start = end + 1, end = kUsageText.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << kUsageText.substr(start, end - start);
  }
  EXPECT_EQ(kUsageText.size(), start) << "the text ends with a line feed";
}

}  // namespace
