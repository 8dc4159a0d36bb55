#include "platform/fake_platform.h"

#include <cerrno>

Status FakePlatform::CurrentDir(std::string* dir, size_t max_length) {
  dir->clear();
  if (current_dir.size() > max_length) return Status::IoError("_getcwd error", ERANGE);
  *dir = current_dir;
  return Status::Ok();
}

Status FakePlatform::MakeDir(const std::string& path) {
  dirs_made.push_back(path);
  operations.push_back("mkdir " + path);
  auto failure = failures_.find(path);
  if (failure != failures_.end()) {
    return Status::IoError("cannot create directory '" + path + "'", failure->second);
  }
  if (files.count(path) != 0)
    return Status::IoError("cannot create directory '" + path + "'", ENOTDIR);
  dirs.insert(path);
  return Status::Ok();
}

Status FakePlatform::WriteFile(const std::string& path, const std::string& contents) {
  files_written.push_back(path);
  operations.push_back("write " + path);
  auto failure = failures_.find(path);
  if (failure != failures_.end()) {
    return Status::IoError("cannot write '" + path + "'", failure->second);
  }
  if (dirs.count(path) != 0) return Status::IoError("cannot write '" + path + "'", EISDIR);
  files[path] = contents;
  return Status::Ok();
}
