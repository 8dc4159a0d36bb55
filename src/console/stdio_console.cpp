#include "console/stdio_console.h"

#include <cstdio>

void StdioConsole::Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);  // Prompts must be on screen before the answer is read.
}

void StdioConsole::PrintError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int StdioConsole::ReadByte() {
  int c = std::getchar();
  return c == EOF ? kEndOfInput : c;
}
