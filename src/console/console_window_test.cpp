#include "console/console_window.h"

#include <gtest/gtest.h>

#include "console/string_console.h"

namespace {

// Wine gives every program it runs from a test the same console, so the cases are told apart
// here, over the facts the Windows console gathers at start-up.
TEST(ConsoleWindow, WaitsForEnterOnlyInAConsoleOfItsOwnThatItReads) {
  struct Row {
    const char* started;
    ConsoleStart start;
    bool waits;
  };
  const Row rows[] = {
      {"double-clicked in Explorer", {true, 1}, true},
      {"from cmd or PowerShell", {true, 2}, false},
      {"from a script run by a scheduler, cmd and its child", {true, 3}, false},
      {"in a console of its own, input redirected from a file", {false, 1}, false},
      {"without any console (a service), input from a pipe", {false, 0}, false},
      {"input is a console it cannot count", {true, 0}, false},
  };
  for (const Row& row : rows) {
    StringConsole console("\r\nunread\n");
    KeepWindowOpen(console, row.start);
    EXPECT_EQ(row.waits, KeepsWindowOpen(row.start)) << row.started;
    EXPECT_EQ("", console.output()) << row.started;
    EXPECT_EQ(row.waits ? std::string(kPressEnterToClose) : "", console.errors()) << row.started;
    // It reads exactly one line: Enter, nothing after it.
    EXPECT_EQ(row.waits ? "unread\n" : "\r\nunread\n", console.unread()) << row.started;
  }
}

TEST(ConsoleWindow, AnInputThatEndsEndsTheWait) {
  StringConsole console("no line end");
  KeepWindowOpen(console, {true, 1});
  EXPECT_EQ("", console.unread());
  EXPECT_EQ("\nPress Enter to close this window.", console.errors());
}

}  // namespace
