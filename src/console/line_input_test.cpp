/*
 * Tests the console line reader by feeding fixed input through a StringConsole and checking both
 * the result and the bytes left unread. TrimLine strips spaces, tabs, CR and LF at both ends.
 * ReadLine drops one CR before a line feed or at the end of input, and refuses too-long lines,
 * stray CRs and NULs while still consuming their whole line. A leading byte order mark is dropped
 * only at the very start of input. AskTrimmedLine prompts again after each refusal, and AskLine
 * throws once input ends.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/string_console.h"

namespace {

TEST(TrimLine, RemovesBlanksAtBothEndsOnly) {
  static const struct {
    std::string line;
    std::string trimmed;
  } kRows[] = {
      {"", ""},
      {"   ", ""},
      {"\tname\r", "name"},
      {"name", "name"},
      {"   ab", "ab"},
      {" ab", "ab"},
      {"  ab\tc  ", "ab\tc"},
      {"\n\r\t x \t\r\n", "x"},
      {"\vab\f", "\vab\f"},  // Vertical tab and form feed are not blanks.
      {"a b", "a b"},
  };
  for (const auto& row : kRows) {
    std::string line = row.line;
    TrimLine(&line);
    EXPECT_EQ(row.trimmed, line) << "line: '" << row.line << "'";
  }
}

TEST(ReadLine, SplitsInputIntoLines) {
  static const struct {
    std::string input;
    LineRead read;
    std::string line;
    std::string unread;
  } kRows[] = {
      {"abc\nnext", LineRead::kLine, "abc", "next"},
      {"abc\r\nnext", LineRead::kLine, "abc", "next"},
      {"a\rb\nz", LineRead::kHasCr, "", "z"},
      {"abc\r\r\n", LineRead::kHasCr, "", ""},  // Only one CR at the end goes.
      {"\rabc\n", LineRead::kHasCr, "", ""},
      {"last", LineRead::kLine, "last", ""},  // No line feed at the end of input.
      {"last\r", LineRead::kLine, "last", ""},
      {"\n", LineRead::kLine, "", ""},
      {"", LineRead::kEnd, "", ""},
      {std::string(199, 'x') + "\n", LineRead::kLine, std::string(199, 'x'), ""},
      {std::string(199, 'x') + "\r\nz", LineRead::kLine, std::string(199, 'x'), "z"},
      {std::string(200, 'x') + "\nz", LineRead::kTooLong, "", "z"},
      {std::string(200, 'x') + "\r\n", LineRead::kTooLong, "", ""},
      {std::string(5000, 'x') + "\nz", LineRead::kTooLong, "", "z"},
      {std::string("a\0b\nz", 5), LineRead::kHasNul, "", "z"},
  };
  for (const auto& row : kRows) {
    StringConsole console(row.input);
    // Prefilled so that a kLine result is shown to replace the line's contents, not append to
    // them.
    std::string line = "old";
    EXPECT_EQ(row.read, ReadLine(console, &line)) << row.input.substr(0, 20);
    if (row.read == LineRead::kLine) {
      EXPECT_EQ(row.line, line) << row.input.substr(0, 20);
    }
    // A refused line is consumed through its line feed, so the next read starts on the following
    // line; here "z" is left.
    EXPECT_EQ(row.unread, console.unread()) << row.input.substr(0, 20);
  }
}

TEST(ReadLine, DropsAByteOrderMarkAtTheStartOfInputOnly) {
  // The 199-character rows show that the mark's three bytes do not count toward the length limit.
  const std::string bom = "\xEF\xBB\xBF";
  static const struct {
    std::string input;
    std::vector<std::string> lines;  // Each line read until input ends; "!" for a refusal.
  } kRows[] = {
      {bom + "ACME01\n" + bom + "x\n", {"ACME01", bom + "x"}},
      {bom + "\r\n", {""}},
      {bom, {}},
      {bom + "last", {"last"}},
      {bom + std::string(199, 'x') + "\r\n", {std::string(199, 'x')}},
      {bom + std::string(200, 'x') + "\n", {"!"}},
      {bom + "a\rb\n", {"!"}},
      {" " + bom + "x\n", {" " + bom + "x"}},
      {"\xEF\xBBx\n", {"\xEF\xBBx"}},  // Not a whole mark.
      {"\n" + bom + "x\n", {"", bom + "x"}},
  };
  for (const auto& row : kRows) {
    StringConsole console(row.input);
    std::vector<std::string> lines;
    std::string line;
    // Reads until kEnd, so a refusal does not stop the loop; each refusal is recorded as "!".
    for (LineRead read; (read = ReadLine(console, &line)) != LineRead::kEnd;) {
      lines.push_back(read == LineRead::kLine ? line : "!");
    }
    EXPECT_EQ(row.lines, lines) << row.input.substr(0, 20);
  }
}

TEST(AskLine, RefusesLinesThatDoNotFitAndAsksAgain) {
  // Three refused lines (300 characters, a NUL, a bare CR) come before the accepted one, so the
  // prompt is printed four times with one error message after each refusal.
  StringConsole console(std::string(300, 'x') + "\n" + std::string("a\0", 2) +
                        "\nT\rX\n  good  \n");
  EXPECT_EQ("good", AskTrimmedLine(console, "\nPrompt >> "));
  EXPECT_EQ(
      "\nPrompt >> "
      "\n*** Input Error - At most 199 characters are accepted.  Please re-enter. ***\n"
      "\nPrompt >> "
      "\n*** Input Error - NUL characters are not allowed.  Please re-enter. ***\n"
      "\nPrompt >> "
      "\n*** Input Error - Carriage returns are not allowed.  Please re-enter. ***\n"
      "\nPrompt >> ",
      console.output());
}

TEST(AskLine, ThrowsWhenInputEnds) {
  // 300 characters with no line feed: the line is too long and then input ends, so AskLine throws
  // instead of asking again, and all of the input has been consumed.
  StringConsole console(std::string(300, 'x'));
  EXPECT_THROW(AskLine(console, "> "), InputEnded);
  EXPECT_EQ("", console.unread());
}

}  // namespace
