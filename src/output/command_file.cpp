#include "output/command_file.h"

void CommandFile::Open(const std::string& path) {
  path_ = path;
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

Status CommandFile::Close() {
  if (!open_) return Status::Ok();
  open_ = false;
  return platform_.WriteFile(path_, contents_);
}
