/*
 * Waits for Enter only when the program is the sole process of a console that it reads from.
 */
#include "console/console_window.h"

const std::string_view kPressEnterToClose = "\nPress Enter to close this window.";

bool KeepsWindowOpen(const ConsoleStart& start) {
  return start.input_is_console && start.attached_processes == 1;
}

void KeepWindowOpen(Console& console, const ConsoleStart& start) {
  if (!KeepsWindowOpen(start)) return;
  console.PrintError(kPressEnterToClose);
  // Stops at a line feed or at end of input, and leaves every byte after it unread.
  for (int c = console.ReadByte(); c != '\n' && c != Console::kEndOfInput; c = console.ReadByte()) {
  }
}
