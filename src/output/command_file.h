#pragma once

#include <string>
#include <string_view>

#include "platform/install_set.h"

/// Writer of one command file into an install set: a text file whose every line ends with CR LF.
/// Fragments collect in memory, each line feed stored as CR LF and every other byte as it is;
/// Close adds the whole file to the set, which the platform later commits with the rest.
class CommandFile {
 public:
  explicit CommandFile(InstallSet& set) : set_(set) {}
  CommandFile(const CommandFile&) = delete;
  CommandFile& operator=(const CommandFile&) = delete;
  ~CommandFile() { Close(); }

  /// `keep_backup`: a differing file that this one replaces is kept as "<name>.bak".
  void Open(RelativePath path, bool keep_backup = false);
  void Write(std::string_view text);
  /// Adds the file to the set; on a writer that is not open, nothing happens.
  void Close();

 private:
  InstallSet& set_;
  bool open_ = false;
  bool keep_backup_ = false;
  RelativePath path_;
  std::string contents_;
};
