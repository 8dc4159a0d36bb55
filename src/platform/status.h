#pragma once

#include <string>
#include <utility>

/// The outcome of one operating-system call: success, or what failed and the system's reason.
/// Built from an error number in one place (IoError), turned into text by ToString.
class Status {
 public:
  Status() = default;

  static Status Ok() { return Status(); }
  /// `context` names what failed ("cannot write 'zarnagent.cfg'"); the reason is the system's
  /// message for `error_number`.
  static Status IoError(std::string context, int error_number);
  /// `context` with a reason already in words: what was found ("Is a symbolic link, which is not
  /// followed"), or the message of a system whose error codes are not error numbers (Windows).
  static Status WithReason(std::string context, std::string reason) {
    return Status(std::move(context), std::move(reason));
  }

  bool ok() const { return context_.empty(); }
  /// The reason alone, without the context.
  const std::string& reason() const { return reason_; }
  /// "context: reason", or "OK".
  std::string ToString() const;

 private:
  Status(std::string context, std::string reason)
      : context_(std::move(context)), reason_(std::move(reason)) {}

  std::string context_;
  std::string reason_;
};
