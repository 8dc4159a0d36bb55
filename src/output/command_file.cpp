/*
 * Collects a command file in memory with each line feed stored as CR LF, and adds it to the set at
 * Close.
 */
#include "output/command_file.h"

void CommandFile::Open(RelativePath path, bool keep_backup) {
  path_ = std::move(path);
  keep_backup_ = keep_backup;
  contents_.clear();
  open_ = true;
}

void CommandFile::Write(std::string_view text) {
  if (!open_) return;
  for (char c : text) {
    if (c == '\n') contents_ += '\r';
    contents_ += c;
  }
}

void CommandFile::Close() {
  if (!open_) return;
  // Clearing the flag first means a second Close, or the destructor's, adds nothing.
  open_ = false;
  set_.AddFile(std::move(path_), std::move(contents_), keep_backup_);
}
