#include "console/stdio_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void StdioConsole::Print(std::string_view text) {
  // A failed write (a closed pipe, a full disk under a redirected transcript) changes nothing
  // in the run: the configuration, not its transcript, decides the outcome.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);  // Prompts must be on screen before the answer is read.
}

void StdioConsole::PrintError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int StdioConsole::ReadByte() {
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
}
