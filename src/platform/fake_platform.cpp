#include "platform/fake_platform.h"

#include <cerrno>

Status FakePlatform::CurrentDir(std::string* dir, size_t max_length) {
  dir->clear();
  if (current_dir.size() > max_length) return Status::IoError("_getcwd error", ERANGE);
  *dir = current_dir;
  return Status::Ok();
}

Status FakePlatform::OpenInstallDir() {
  if (open_error != 0) return Status::IoError("cannot write in the current directory", open_error);
  return Status::Ok();
}

CommitResult FakePlatform::Commit(const InstallSet& set, const std::function<void()>&) {
  ++commits;
  CommitResult result;
  std::map<std::string, std::string> staged;
  for (const InstallEntry& entry : set.entries) {
    const std::string path = DisplayPath(entry.path);
    const bool is_dir = entry.kind == InstallEntry::Kind::kDirectory;
    operations.push_back((is_dir ? "mkdir " : "write ") + path);
    auto failure = failures_.find(path);
    int error_number = failure != failures_.end() ? failure->second : 0;
    if (error_number == 0 && is_dir && files.count(path) != 0) error_number = ENOTDIR;
    if (error_number == 0 && !is_dir && dirs.count(path) != 0) error_number = EISDIR;
    if (error_number != 0) {
      result.failures.push_back(Status::IoError(
          (is_dir ? "cannot create directory '" : "cannot write '") + path + "'", error_number));
      continue;
    }
    if (is_dir) {
      dirs.insert(path);
      continue;
    }
    auto old = files.find(path);
    if (entry.keep_backup && old != files.end() && old->second != entry.contents) {
      const std::string backup = path + std::string(kBackupSuffix);
      staged[backup] = old->second;
      result.backups.push_back(backup);
    }
    staged[path] = entry.contents;
  }
  if (!result.failures.empty()) {
    result.backups.clear();
    return result;
  }
  for (auto& [path, contents] : staged) files[path] = contents;
  return result;
}
