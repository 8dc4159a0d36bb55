#pragma once

#include <string>

#include "console/console.h"

/// Console whose input is a fixed string and whose output is collected, for tests and for
/// running the program on a scripted answer set.
class StringConsole : public Console {
 public:
  explicit StringConsole(std::string input) : input_(std::move(input)) {}

  void Print(std::string_view text) override { output_.append(text); }
  void PrintError(std::string_view text) override { errors_.append(text); }
  int ReadByte() override {
    if (position_ >= input_.size()) return kEndOfInput;
    return static_cast<unsigned char>(input_[position_++]);
  }

  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }
  /// The input not read yet.
  std::string unread() const { return input_.substr(position_); }

 private:
  std::string input_;
  size_t position_ = 0;
  std::string output_;
  std::string errors_;
};
