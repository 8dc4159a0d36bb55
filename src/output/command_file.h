#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

/// Writer of one command file: a text file whose every line ends with CR LF. Fragments collect
/// in memory, each line feed stored as CR LF and every other byte as it is; Close replaces the
/// file atomically, so a failed write leaves the old file whole.
class CommandFile {
 public:
  explicit CommandFile(Platform& platform) : platform_(platform) {}
  CommandFile(const CommandFile&) = delete;
  CommandFile& operator=(const CommandFile&) = delete;
  /// Closes a file still open; its status is lost.
  ~CommandFile() { Close(); }

  void Open(const std::string& path);
  void Write(std::string_view text);
  /// Stores the file. Returns why it could not be stored, or OK; on a writer that is not open,
  /// OK and nothing happens.
  Status Close();

 private:
  Platform& platform_;
  bool open_ = false;
  std::string path_;
  std::string contents_;
};
