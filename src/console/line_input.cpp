#include "console/line_input.h"

namespace {

constexpr std::string_view kBlanks = "\n\r\t ";

constexpr std::string_view kTooLongError =
    "\n*** Input Error - At most 199 characters are accepted.  Please re-enter. ***\n";
constexpr std::string_view kNulError =
    "\n*** Input Error - NUL characters are not allowed.  Please re-enter. ***\n";
constexpr std::string_view kCrError =
    "\n*** Input Error - Carriage returns are not allowed.  Please re-enter. ***\n";

}  // namespace

LineRead ReadLine(Console& console, std::string* line) {
  line->clear();
  const bool at_start = console.TakeStartOfInput();
  // Bytes past this are counted but not kept: the line is refused anyway, and an endless line
  // must not fill memory.
  size_t keep = kMaxAnswerLength + 2;
  if (at_start) keep += kByteOrderMark.size();
  size_t length = 0;
  bool has_nul = false;
  bool ended_by_line_feed = false;
  for (int c = console.ReadByte(); c != Console::kEndOfInput; c = console.ReadByte()) {
    if (c == '\n') {
      ended_by_line_feed = true;
      break;
    }
    if (c == '\0') has_nul = true;
    if (length < keep) line->push_back(static_cast<char>(c));
    ++length;
  }
  // An answer file saved by some editors begins with a byte-order mark; it is no part of the
  // first answer, which would otherwise carry it into every file and directory name.
  if (at_start && line->starts_with(kByteOrderMark)) {
    line->erase(0, kByteOrderMark.size());
    length -= kByteOrderMark.size();
    keep -= kByteOrderMark.size();
  }
  if (length == 0 && !ended_by_line_feed) return LineRead::kEnd;
  if (length <= keep && !line->empty() && line->back() == '\r') {
    line->pop_back();
    --length;
  }
  if (length > kMaxAnswerLength) return LineRead::kTooLong;
  if (has_nul) return LineRead::kHasNul;
  if (line->find('\r') != std::string::npos) return LineRead::kHasCr;
  return LineRead::kLine;
}

void TrimLine(std::string* line) {
  size_t last = line->find_last_not_of(kBlanks);
  if (last == std::string::npos) {
    line->clear();
    return;
  }
  line->erase(last + 1);
  line->erase(0, line->find_first_not_of(kBlanks));
}

std::string AskLine(Console& console, std::string_view prompt) {
  std::string line;
  for (;;) {
    console.Print(prompt);
    switch (ReadLine(console, &line)) {
      case LineRead::kLine:
        return line;
      case LineRead::kTooLong:
        console.Print(kTooLongError);
        break;
      case LineRead::kHasNul:
        console.Print(kNulError);
        break;
      case LineRead::kHasCr:
        console.Print(kCrError);
        break;
      case LineRead::kEnd:
        throw InputEnded();
    }
  }
}

std::string AskTrimmedLine(Console& console, std::string_view prompt) {
  std::string line = AskLine(console, prompt);
  TrimLine(&line);
  return line;
}
