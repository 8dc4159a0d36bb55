#include "console/stdio_console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
