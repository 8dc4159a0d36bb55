#pragma once

#include <string>
#include <string_view>
#include <utility>

/// The operator's console: prompts and messages out, answer bytes in. Abstract so a question
/// can be run against a scripted console in tests; the real one is StdioConsole.
class Console {
 public:
  static constexpr int kEndOfInput = -1;

  virtual ~Console() = default;

  /// Shows `text` on standard output. Everything printed is visible before the next read.
  virtual void Print(std::string_view text) = 0;
  /// Shows `text` on standard error.
  virtual void PrintError(std::string_view text) = 0;
  /// The next byte of standard input (0 to 255), or kEndOfInput. Throws InputFailed when the
  /// input cannot be read.
  virtual int ReadByte() = 0;

  /// True on the first call only: tells the line reader that it stands at the very start of
  /// standard input, where a byte-order mark may come before the first answer.
  bool TakeStartOfInput() { return !std::exchange(input_started_, true); }

 private:
  bool input_started_ = false;
};

/// Thrown when standard input ends before the interview is complete. The driver catches it,
/// reports it and ends the run before anything is written.
struct InputEnded {};

/// Thrown when standard input cannot be read; `reason` is the system's message. Handled as
/// InputEnded is, but reported with its reason.
struct InputFailed {
  std::string reason;
};
