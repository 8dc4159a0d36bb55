#include "console/stdio_console.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Ctrl-Z, which a Windows operator types (then Enter) to end the input at the console.
constexpr int kConsoleEndOfInput = 0x1A;
bool input_is_console = false;
#endif

}  // namespace

StdioConsole::StdioConsole() {
#ifdef _WIN32
  // Answers are read byte for byte: the line reader itself drops the carriage return before a
  // line feed and refuses one elsewhere, and a Ctrl-Z byte in a file is an answer byte. Standard
  // output and error stay in text mode, so a transcript redirected to a file has CR LF line
  // ends, as Windows' own tools write them.
  _setmode(_fileno(stdin), _O_BINARY);
  input_is_console = _isatty(_fileno(stdin)) != 0;
  SetConsoleCP(CP_UTF8);
  SetConsoleOutputCP(CP_UTF8);
#endif
}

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
#ifdef _WIN32
  if (c == kConsoleEndOfInput && input_is_console) {
    // What else was typed on that line goes with it, as Ctrl-D at the start of a line does.
    while (c != EOF && c != '\n') c = std::getchar();
    c = EOF;
  }
#endif
  return c == EOF ? kEndOfInput : c;
}
