#include "console/stdio_console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Ctrl-Z, which a Windows operator types (then Enter) to end the input at the console.
constexpr wchar_t kConsoleEndOfInput = 0x1A;

// Set when standard input is a console (not a file, a pipe or the NUL device).
HANDLE console_input = nullptr;
// UTF-8 of what the operator typed and the program has not read yet.
std::string console_pending;
bool console_ended = false;
// The console's code pages before this program, given back when it ends: the console outlives it.
UINT previous_input_page = 0;
UINT previous_output_page = 0;

// The console hands out UTF-16 whatever its code page: asked for bytes it loses letters
// outside the code page on some systems. So the characters are read as typed and turned into
// UTF-8 here.
int ReadConsoleByte() {
  while (console_pending.empty()) {
    if (console_ended) return Console::kEndOfInput;
    wchar_t buffer[512];
    DWORD read = 0;
    if (!ReadConsoleW(console_input, buffer, 511, &read, nullptr) || read == 0) {
      console_ended = true;
      break;
    }
    std::wstring typed(buffer, read);
    // A pair of surrogates split by the buffer's end is completed by one more character.
    if (typed.back() >= 0xD800 && typed.back() <= 0xDBFF &&
        ReadConsoleW(console_input, buffer, 1, &read, nullptr) && read == 1) {
      typed += buffer[0];
    }
    // What else was typed on the line of a Ctrl-Z goes with it, as after Ctrl-D on Linux.
    const size_t end = typed.find(kConsoleEndOfInput);
    if (end != std::wstring::npos) {
      typed.resize(end);
      console_ended = true;
    }
    if (typed.empty()) continue;
    int length = WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()),
                                     nullptr, 0, nullptr, nullptr);
    console_pending.resize(static_cast<size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(typed.size()),
                        console_pending.data(), length, nullptr, nullptr);
  }
  if (console_pending.empty()) return Console::kEndOfInput;
  const unsigned char byte = static_cast<unsigned char>(console_pending.front());
  console_pending.erase(0, 1);
  return byte;
}
#endif

}  // namespace

StdioConsole::StdioConsole() {
#ifdef _WIN32
  // Answers are read byte for byte: the line reader itself drops the carriage return before a
  // line feed and refuses one elsewhere, and a Ctrl-Z byte in a file is an answer byte. Standard
  // output and error stay in text mode, so a transcript redirected to a file has CR LF line
  // ends, as Windows' own tools write them.
  _setmode(_fileno(stdin), _O_BINARY);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode)) {
    console_input = input;
  }
  previous_input_page = GetConsoleCP();
  previous_output_page = GetConsoleOutputCP();
  SetConsoleCP(CP_UTF8);
  SetConsoleOutputCP(CP_UTF8);
#endif
}

StdioConsole::~StdioConsole() {
#ifdef _WIN32
  std::fflush(stdout);
  if (previous_input_page != 0) SetConsoleCP(previous_input_page);
  if (previous_output_page != 0) SetConsoleOutputCP(previous_output_page);
#endif
}

void StdioConsole::Print(std::string_view text) {
  // A failed write (a closed pipe, a full disk under a redirected transcript) changes nothing
  // in the run: the configuration, not its transcript, decides the outcome. It is noted for
  // the runs whose output is what they make (--show-answers).
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Prompts must be on screen before the answer is read.
  if ((std::fflush(stdout) != 0 || !written) && output_failure_.empty()) {
    output_failure_ = std::strerror(errno);
  }
}

void StdioConsole::PrintError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int StdioConsole::ReadByte() {
#ifdef _WIN32
  if (console_input != nullptr) return ReadConsoleByte();
  int c = std::getchar();
  if (c == EOF && std::ferror(stdin)) throw InputFailed{std::strerror(errno)};
  return c == EOF ? kEndOfInput : c;
#else
  while (next_ == end_) {
    ssize_t n = read(STDIN_FILENO, buffer_, sizeof buffer_);
    if (n > 0) {
      next_ = 0;
      end_ = static_cast<size_t>(n);
    } else if (n == 0) {
      return kEndOfInput;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A standard input left non-blocking by whoever started us: wait for the next bytes.
      struct pollfd input = {STDIN_FILENO, POLLIN, 0};
      poll(&input, 1, -1);
    } else if (errno != EINTR) {
      throw InputFailed{std::strerror(errno)};
    }
  }
  return static_cast<unsigned char>(buffer_[next_++]);
#endif
}
