#pragma once

#include <memory>
#include <string>

#include "console/console.h"

/// Console on the process's standard streams. Writing is the same on every system; reading and
/// the console's set-up are the system's own (posix_stdio_console.cpp, windows_stdio_console.cpp).
/// On POSIX systems standard input is read in blocks of its own, not through the C library, so
/// that an interrupted or non-blocking read is retried and any other read error is told apart
/// from the end of input. On Windows the console speaks UTF-8, and Ctrl-Z then Enter at the
/// console ends the input as the end of a file does.
class StdioConsole : public Console {
 public:
  StdioConsole();
  ~StdioConsole() override;
  StdioConsole(const StdioConsole&) = delete;
  StdioConsole& operator=(const StdioConsole&) = delete;

  void Print(std::string_view text) override;
  void PrintError(std::string_view text) override;
  int ReadByte() override;

  /// Called once the run is over: where the program has a console window of its own (started
  /// from Explorer on Windows) and reads from it, asks for Enter before the window closes, so
  /// that the last lines can be read (see KeepsWindowOpen). Does nothing elsewhere.
  void KeepWindowOpen();

  /// Why a write to standard output failed, the first time one did; empty while none has.
  const std::string& output_failure() const { return output_failure_; }

 private:
  struct Input;  // The system's reader of standard input.
  std::unique_ptr<Input> input_;
  std::string output_failure_;
};
