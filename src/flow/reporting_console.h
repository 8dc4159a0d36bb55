#pragma once

#include <string>
#include <vector>

#include "console/console.h"

/// The console of a run that reports in one piece at its end (--json): what would be printed on
/// standard output is dropped, messages still go to standard error and are kept, one a line,
/// for the report; input is read as ever.
class ReportingConsole : public Console {
 public:
  explicit ReportingConsole(Console& console) : console_(console) {}

  void Print(std::string_view) override {}
  void PrintError(std::string_view text) override {
    console_.PrintError(text);
    pending_ += text;
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      // Messages that begin with a blank line to set them apart on a console have it left out.
      if (end > 0) errors_.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
  }
  int ReadByte() override { return console_.ReadByte(); }

  /// Every line written to standard error, without its line feed.
  std::vector<std::string> errors() const {
    std::vector<std::string> errors = errors_;
    if (!pending_.empty()) errors.push_back(pending_);
    return errors;
  }

 private:
  Console& console_;
  std::vector<std::string> errors_;
  std::string pending_;
};
