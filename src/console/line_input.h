#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "model/install_answers.h"

/// The UTF-8 byte-order mark that an editor may put at the start of an answer file; dropped.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class LineRead {
  kLine,     // A line that fits a field.
  kTooLong,  // More than kMaxAnswerLength bytes; the whole line was consumed.
  kHasNul,   // The line holds a NUL byte; the whole line was consumed.
  kHasCr,    // A carriage return inside the line; the whole line was consumed.
  kEnd,      // End of input before any byte.
};

/// Reads one line (up to and including its line feed) into `line`, without the line feed and
/// without one carriage return at its end. A last line without a line feed still counts. A
/// UTF-8 byte-order mark at the very start of standard input is dropped, and input that holds
/// nothing else counts as ended.
/// Only kLine leaves a usable answer in `line`: answers are copied into files whose lines end
/// with CR LF, so a NUL or a carriage return inside one would corrupt them.
LineRead ReadLine(Console& console, std::string* line);

/// Removes line feeds, carriage returns, TABs and spaces from both ends of `line`.
void TrimLine(std::string* line);

/// Prints `prompt` and reads the answer line. A line that does not fit a field or holds a NUL
/// byte or a carriage return is refused with an input error and the prompt is shown again.
/// Throws InputEnded when standard input ends first.
std::string AskLine(Console& console, std::string_view prompt);

/// AskLine, then TrimLine.
std::string AskTrimmedLine(Console& console, std::string_view prompt);
