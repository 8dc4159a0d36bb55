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

Status FakePlatform::OpenInstallDirToRead() {
  if (open_error != 0 && !may_only_read) {
    return Status::IoError("cannot read the current directory", open_error);
  }
  return Status::Ok();
}

CommitResult FakePlatform::Commit(const InstallSet& set, const std::function<void()>&) {
  ++commits;
  CommitResult result;
  result.actions.assign(set.entries.size(), EntryAction::kUnchanged);
  std::map<std::string, std::string> staged;
  for (size_t i = 0; i < set.entries.size(); ++i) {
    const InstallEntry& entry = set.entries[i];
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
      if (dirs.insert(path).second) result.actions[i] = EntryAction::kCreate;
      continue;
    }
    auto old = files.find(path);
    if (old != files.end() && old->second == entry.contents) continue;
    result.actions[i] = old == files.end() ? EntryAction::kCreate : EntryAction::kReplace;
    if (entry.keep_backup && old != files.end()) {
      // The first backup name that is free or holds these bytes already.
      std::string backup = path + std::string(kBackupSuffix);
      for (int number = 1; files.count(backup) != 0 && files[backup] != old->second; ++number) {
        backup = path + std::string(kBackupSuffix) + "." + std::to_string(number);
      }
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

FileReading FakePlatform::ReadInstallFile(const RelativePath& path, size_t max_size) {
  FileReading reading;
  const std::string shown = DisplayPath(path);
  auto file = files.find(shown);
  if (file == files.end()) {
    reading.outcome =
        dirs.count(shown) != 0 ? FileReading::Outcome::kFailed : FileReading::Outcome::kMissing;
    if (dirs.count(shown) != 0) {
      reading.failure = Status::WithReason("cannot read '" + shown + "'", "Is a directory");
    }
    return reading;
  }
  if (file->second.size() > max_size) {
    reading.failure = Status::IoError("cannot read '" + shown + "'", EFBIG);
    return reading;
  }
  reading.outcome = FileReading::Outcome::kRead;
  reading.contents = file->second;
  return reading;
}

EntryInfo FakePlatform::InspectInstallEntry(const RelativePath& path) {
  EntryInfo info;
  const std::string shown = DisplayPath(path);
  if (path.empty() || dirs.count(shown) != 0) {
    info.kind = EntryInfo::Kind::kDirectory;
  } else if (files.count(shown) != 0) {
    info.kind = EntryInfo::Kind::kFile;
  }
  return info;
}

std::vector<std::string> FakePlatform::ListLeftovers(const RelativePath& dir) {
  auto found = leftovers.find(DisplayPath(dir));
  return found == leftovers.end() ? std::vector<std::string>{} : found->second;
}

uint64_t FakePlatform::AwaitSteadyInstall(const std::function<void()>& waiting) {
  if (lock_held) waiting();
  return static_cast<uint64_t>(commits);
}

bool FakePlatform::InstallChangedSince(uint64_t stamp) {
  if (readings_changed > 0) {
    --readings_changed;
    return true;
  }
  return static_cast<uint64_t>(commits) != stamp;
}
