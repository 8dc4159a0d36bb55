#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console_window.h"
#include "console/stdio_console.h"

namespace {

// Ctrl-Z, which a Windows operator types (then Enter) to end the input at the console.
constexpr wchar_t kConsoleEndOfInput = 0x1A;

unsigned AttachedProcesses() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2);
}

}  // namespace

struct StdioConsole::Input {
  // Set when standard input is a console (not a file, a pipe or the NUL device).
  HANDLE console = nullptr;
  // UTF-8 of what the operator typed and the program has not read yet.
  std::string pending;
  bool ended = false;
  ConsoleStart start;
  // The console's code pages before this program, given back when it ends: the console
  // outlives it.
  UINT previous_input_page = 0;
  UINT previous_output_page = 0;

  // The console hands out UTF-16 whatever its code page: asked for bytes it loses letters
  // outside the code page on some systems. So the characters are read as typed and turned into
  // UTF-8 here.
  int ReadConsoleByte() {
    while (pending.empty()) {
      if (ended) return Console::kEndOfInput;
      wchar_t buffer[512];
      DWORD read = 0;
      if (!ReadConsoleW(console, buffer, 511, &read, nullptr) || read == 0) {
        ended = true;
        break;
      }
      std::wstring typed(buffer, read);
      // A pair of surrogates split by the buffer's end is completed by one more character.
      if (typed.back() >= 0xD800 && typed.back() <= 0xDBFF &&
          ReadConsoleW(console, buffer, 1, &read, nullptr) && read == 1) {
        typed += buffer[0];
      }
      // What else was typed on the line of a Ctrl-Z goes with it, as after Ctrl-D on Linux.
      const size_t end = typed.find(kConsoleEndOfInput);
      if (end != std::wstring::npos) {
        typed.resize(end);
        ended = true;
      }
      if (typed.empty()) continue;
      int length = WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()),
                                       nullptr, 0, nullptr, nullptr);
      pending.resize(static_cast<size_t>(length));
      WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()), pending.data(),
                          length, nullptr, nullptr);
    }
    if (pending.empty()) return Console::kEndOfInput;
    const unsigned char byte = static_cast<unsigned char>(pending.front());
    pending.erase(0, 1);
    return byte;
  }
};

StdioConsole::StdioConsole() : input_(std::make_unique<Input>()) {
  // Answers are read byte for byte: the line reader itself drops the carriage return before a
  // line feed and refuses one elsewhere, and a Ctrl-Z byte in a file is an answer byte. Standard
  // output and error stay in text mode, so a transcript redirected to a file has CR LF line
  // ends, as Windows' own tools write them.
  _setmode(_fileno(stdin), _O_BINARY);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode)) {
    input_->console = input;
  }
  // Counted now, before any process the run might start could join the console.
  input_->start = {input_->console != nullptr, AttachedProcesses()};
  input_->previous_input_page = GetConsoleCP();
  input_->previous_output_page = GetConsoleOutputCP();
  SetConsoleCP(CP_UTF8);
  SetConsoleOutputCP(CP_UTF8);
}

StdioConsole::~StdioConsole() {
  std::fflush(stdout);
  if (input_->previous_input_page != 0) SetConsoleCP(input_->previous_input_page);
  if (input_->previous_output_page != 0) SetConsoleOutputCP(input_->previous_output_page);
}

int StdioConsole::ReadByte() {
  if (input_->console != nullptr) return input_->ReadConsoleByte();
  int c = std::getchar();
  if (c == EOF && std::ferror(stdin)) throw InputFailed{std::strerror(errno)};
  return c == EOF ? kEndOfInput : c;
}

void StdioConsole::KeepWindowOpen() {
  if (!KeepsWindowOpen(input_->start)) return;
  // The Enter that answers it is a new one: not a line typed ahead during the run, and not
  // refused because the run's input was ended with Ctrl-Z.
  FlushConsoleInputBuffer(input_->console);
  input_->pending.clear();
  input_->ended = false;
  try {
    ::KeepWindowOpen(*this, input_->start);
  } catch (const InputFailed&) {
    // A console that cannot be read has no one at it to wait for.
  }
}
