#pragma once

#include <cstddef>
#include <string>

#include "console/console.h"

/// Console on the process's standard streams. On POSIX systems standard input is read in blocks
/// of its own, not through the C library, so that an interrupted or non-blocking read is retried
/// and any other read error is told apart from the end of input. On Windows the console speaks
/// UTF-8, and Ctrl-Z then Enter at the console ends the input as the end of a file does.
class StdioConsole : public Console {
 public:
  StdioConsole();
  ~StdioConsole() override;
  StdioConsole(const StdioConsole&) = delete;
  StdioConsole& operator=(const StdioConsole&) = delete;

  void Print(std::string_view text) override;
  void PrintError(std::string_view text) override;
  int ReadByte() override;

  /// Why a write to standard output failed, the first time one did; empty while none has.
  const std::string& output_failure() const { return output_failure_; }

 private:
  std::string output_failure_;
  char buffer_[4096];
  size_t next_ = 0;
  size_t end_ = 0;
};
