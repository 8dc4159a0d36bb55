#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/stdio_console.h"

struct StdioConsole::Input {
  char buffer[4096];
  size_t next = 0;
  size_t end = 0;
};

StdioConsole::StdioConsole() : input_(std::make_unique<Input>()) {}

StdioConsole::~StdioConsole() = default;

int StdioConsole::ReadByte() {
  Input& in = *input_;
  while (in.next == in.end) {
    ssize_t n = read(STDIN_FILENO, in.buffer, sizeof in.buffer);
    if (n > 0) {
      in.next = 0;
      in.end = static_cast<size_t>(n);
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
  return static_cast<unsigned char>(in.buffer[in.next++]);
}

// A terminal outlives the program: nothing of it closes with the run.
void StdioConsole::KeepWindowOpen() {}
