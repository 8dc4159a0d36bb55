/*
 * Carries out the Platform calls on FakePlatform's maps instead of a disk: `files`, `dirs` and the
 * failures set up by Fail stand for the installation and for saved files alike. Commit renders a
 * set, logs each entry to `operations`, runs Decide on it, and changes `files` and `dirs` only
 * when Decide found no failure, copying backups before writing. AwaitSteadyInstall hands out the
 * commit count as its stamp, and InstallChangedSince compares against it once `readings_changed`
 * is used up.
 */
#include "platform/fake_platform.h"

#include <cerrno>

Status FakePlatform::CurrentDir(std::string* dir, size_t max_length) {
  dir->clear();
  // Fails with ERANGE and leaves `dir` empty when `current_dir` is too long, e.g. "/agent" (6
  // bytes) with max_length 5.
  if (current_dir.size() > max_length) return Status::IoError("_getcwd error", ERANGE);
  *dir = current_dir;
  return Status::Ok();
}

Status FakePlatform::OpenInstallDir() {
  if (open_error != 0) return Status::IoError("cannot write in '" + current_dir + "'", open_error);
  return Status::Ok();
}

Status FakePlatform::OpenInstallDirToRead() {
  // With `may_only_read` set, `open_error` refuses writing only, so opening to read still
  // succeeds.
  if (open_error != 0 && !may_only_read) {
    return Status::IoError("cannot read '" + current_dir + "'", open_error);
  }
  return Status::Ok();
}

InstallDecision FakePlatform::Decide(const InstallSet& set) {
  InstallDecision decision;
  for (size_t i = 0; i < set.entries.size(); ++i) {
    const InstallEntry& entry = set.entries[i];
    const std::string path = DisplayPath(entry.path);
    const bool is_dir = entry.kind == InstallEntry::Kind::kDirectory;
    EntryAction action = EntryAction::kUnchanged;
    // Stays nullopt for a directory or a failing entry; an empty string for a file not there yet.
    std::optional<std::string> old_contents;
    auto failure = failures_.find(path);
    // A failure set up with Fail wins; otherwise a kind clash gives ENOTDIR (a directory wanted
    // where a file stands) or EISDIR (the reverse).
    int error_number = failure != failures_.end() ? failure->second : 0;
    if (error_number == 0 && is_dir && files.count(path) != 0) error_number = ENOTDIR;
    if (error_number == 0 && !is_dir && dirs.count(path) != 0) error_number = EISDIR;
    // A failing entry still pushes kUnchanged and nullopt below, so `actions` and `old_contents`
    // stay indexed like `set.entries`.
    if (error_number != 0) {
      decision.failures.push_back(
          {i,
           Status::IoError((is_dir ? "cannot create directory '" : "cannot write '") + path + "'",
                           error_number)});
    } else if (is_dir) {
      if (dirs.count(path) == 0) action = EntryAction::kCreate;
    } else if (auto old = files.find(path); old == files.end()) {
      action = EntryAction::kCreate;
      old_contents.emplace();
    } else {
      old_contents = old->second;
      if (old->second != entry.contents) action = EntryAction::kReplace;
      // Edited when no unedited bytes are known or the file differs from them; only a replaced,
      // edited file that asks for one gets a backup.
      const bool edited = !entry.unedited || old->second != *entry.unedited;
      if (action == EntryAction::kReplace && entry.keep_backup && edited) {
        // The first backup name that is free or holds these bytes already.
        std::string backup = path + std::string(kBackupSuffix);
        // E.g. the plain backup name and ".1" both held by other bytes: the loop stops at ".2" if
        // free; a name already holding the old bytes is reused.
        for (int number = 1; files.count(backup) != 0 && files[backup] != old->second; ++number) {
          backup = path + std::string(kBackupSuffix) + "." + std::to_string(number);
        }
        decision.backups.push_back({path, backup});
      }
    }
    decision.actions.push_back(action);
    decision.old_contents.push_back(std::move(old_contents));
  }
  return decision;
}

CommitResult FakePlatform::Commit(const Renderer& render, const std::function<void()>&) {
  // Counted before rendering, so the stamp moves even when nothing is rendered.
  ++commits;
  CommitResult result;
  const std::optional<InstallSet> set = render();
  if (!set) return result;
  result.decided = true;
  // Logged before deciding, so a failing commit still shows every entry it tried.
  for (const InstallEntry& entry : set->entries) {
    operations.push_back((entry.kind == InstallEntry::Kind::kDirectory ? "mkdir " : "write ") +
                         DisplayPath(entry.path));
  }
  const InstallDecision decision = Decide(*set);
  result.actions.assign(set->entries.size(), EntryAction::kUnchanged);
  for (const InstallDecision::Failure& failure : decision.failures) {
    result.failures.push_back(failure.status);
  }
  // On any failure every action reads kUnchanged and neither map is touched.
  if (!result.failures.empty()) return result;
  // Backups are copied first, while `files` still holds the old bytes.
  for (const KeptFile& backup : decision.backups) files[backup.kept_as] = files[backup.file];
  for (size_t i = 0; i < set->entries.size(); ++i) {
    const InstallEntry& entry = set->entries[i];
    if (entry.kind == InstallEntry::Kind::kDirectory) {
      dirs.insert(DisplayPath(entry.path));
    } else {
      files[DisplayPath(entry.path)] = entry.contents;
    }
  }
  result.actions = decision.actions;
  result.backups = decision.backups;
  return result;
}

FileReading FakePlatform::ReadInstallFile(const RelativePath& path, size_t max_size) {
  FileReading reading;
  const std::string shown = DisplayPath(path);
  auto file = files.find(shown);
  if (file == files.end()) {
    reading.outcome =
        dirs.count(shown) != 0 ? FileReading::Outcome::kFailed : FileReading::Outcome::kMissing;
    // A directory at the path fails with the system's words; nothing at all is kMissing with no
    // failure.
    if (dirs.count(shown) != 0) {
      reading.failure = Status::WithReason("cannot read '" + shown + "'", "Is a directory");
    }
    return reading;
  }
  // E.g. max_size 4 and stored "hello" (5 bytes): EFBIG and no contents.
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
  // The empty path is the installation directory itself; a path in neither map keeps EntryInfo's
  // default kind.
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

std::optional<uint64_t> FakePlatform::AwaitSteadyInstall(const std::function<void()>& waiting) {
  // `lock_held` makes `waiting` run once; the fake never gives up.
  if (lock_held) waiting();
  return static_cast<uint64_t>(commits);
}

bool FakePlatform::InstallChangedSince(uint64_t stamp) {
  // Each of the first `readings_changed` calls uses one up and reports a change whatever the
  // stamp.
  if (readings_changed > 0) {
    --readings_changed;
    return true;
  }
  return static_cast<uint64_t>(commits) != stamp;
}

Status FakePlatform::OpenSaveFile(const std::string& path) {
  // Recorded before the failure check, so SaveFileIs and SaveFile refer to this path even after a
  // failed open.
  save_path = path;
  if (auto failure = failures_.find(path); failure != failures_.end()) {
    return Status::IoError("cannot write '" + path + "'", failure->second);
  }
  return Status::Ok();
}

bool FakePlatform::SaveFileIs(const RelativePath& path) { return save_path == DisplayPath(path); }

std::vector<Status> FakePlatform::SaveFile(std::string_view contents) {
  if (auto failure = failures_.find(save_path); failure != failures_.end()) {
    return {Status::IoError("cannot write '" + save_path + "'", failure->second)};
  }
  files[save_path] = std::string(contents);
  return {};
}

FileReading FakePlatform::ReadGivenFile(const std::string& path, size_t max_size) {
  FileReading reading;
  auto file = files.find(path);
  // A failure set up for the path overrides ENOENT; the size check runs only when no error was
  // chosen.
  int error_number = file == files.end() ? ENOENT : 0;
  if (auto failure = failures_.find(path); failure != failures_.end())
    error_number = failure->second;
  if (error_number == 0 && file->second.size() > max_size) error_number = EFBIG;
  if (error_number != 0) {
    reading.failure = Status::IoError("cannot read '" + path + "'", error_number);
    return reading;
  }
  reading.outcome = FileReading::Outcome::kRead;
  reading.contents = file->second;
  return reading;
}
