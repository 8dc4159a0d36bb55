#include "platform/plan.h"

#include <cerrno>

namespace {

// Larger than any file of the set; a larger file would be replaced, but is not shown.
constexpr size_t kMaxPlannedRead = 1 << 20;

Status Failed(const std::string& what, const RelativePath& path, const std::string& reason) {
  return Status::WithReason(what + " '" + Platform::DisplayPath(path) + "'", reason);
}

// As the commit chooses it: the first backup name that is free or already holds `old`. A name
// that cannot be read (a link, a directory) fails the commit as it would fail the plan.
std::optional<Status> ChooseBackup(Platform& platform, const RelativePath& path,
                                   const std::string& old, std::optional<std::string>* backup) {
  const std::string too_large = Status::IoError("", EFBIG).reason();
  RelativePath candidate = path;
  for (int number = 0; number < kMaxBackupNames; ++number) {
    candidate.back() = BackupName(path.back(), number);
    const FileReading reading = platform.ReadInstallFile(candidate, old.size());
    if (reading.outcome == FileReading::Outcome::kFailed &&
        reading.failure.reason() != too_large) {
      return Failed("cannot write", candidate, reading.failure.reason());
    }
    if (reading.outcome == FileReading::Outcome::kMissing ||
        (reading.outcome == FileReading::Outcome::kRead && reading.contents == old)) {
      *backup = Platform::DisplayPath(candidate);
      return std::nullopt;
    }
  }
  candidate.back() = BackupName(path.back(), kMaxBackupNames);
  return Failed("cannot write", candidate, Status::IoError("", EEXIST).reason());
}

}  // namespace

InstallPlan PlanInstallSet(Platform& platform, const InstallSet& set) {
  InstallPlan plan;
  const std::string too_large = Status::IoError("", EFBIG).reason();
  for (const InstallEntry& entry : set.entries) {
    EntryAction action = EntryAction::kUnchanged;
    std::optional<std::string> old;
    std::optional<Status> failure;
    if (entry.kind == InstallEntry::Kind::kDirectory) {
      const EntryInfo info = platform.InspectInstallEntry(entry.path);
      if (info.kind == EntryInfo::Kind::kMissing) {
        action = EntryAction::kCreate;
      } else if (info.kind != EntryInfo::Kind::kDirectory) {
        // One that only needs to exist may be a link to a directory elsewhere, as the commit
        // takes it; a file, a FIFO, or a link that leads to no directory will not do.
        const std::string not_directory = Status::IoError("", ENOTDIR).reason();
        std::optional<std::string> reason;
        if (!info.link) {
          reason = not_directory;
        } else if (set.HoldsEntriesBelow(entry.path)) {
          reason = "Is a symbolic link, which is not followed";
        } else if (!info.follow_failure.empty()) {
          reason = info.follow_failure;
        } else if (!info.leads_to_directory) {
          reason = not_directory;
        }
        if (reason) failure = Failed("cannot create directory", entry.path, *reason);
      }
    } else {
      FileReading reading = platform.ReadInstallFile(entry.path, kMaxPlannedRead);
      switch (reading.outcome) {
        case FileReading::Outcome::kMissing:
          action = EntryAction::kCreate;
          old.emplace();
          break;
        case FileReading::Outcome::kRead:
          if (reading.contents != entry.contents) action = EntryAction::kReplace;
          old = std::move(reading.contents);
          break;
        case FileReading::Outcome::kFailed:
          if (reading.failure.reason() == too_large) {
            action = EntryAction::kReplace;
          } else {
            failure = Failed("cannot write", entry.path, reading.failure.reason());
          }
          break;
      }
    }
    if (!failure && action == EntryAction::kReplace && entry.keep_backup && old) {
      failure = ChooseBackup(platform, entry.path, *old, &plan.backup);
    }
    if (failure) plan.failures.push_back({plan.actions.size(), std::move(*failure)});
    plan.actions.push_back(action);
    plan.old_contents.push_back(std::move(old));
  }
  return plan;
}

InstallPlan PlanNewInstallSet(const InstallSet& set) {
  InstallPlan plan;
  for (const InstallEntry& entry : set.entries) {
    plan.actions.push_back(EntryAction::kCreate);
    plan.old_contents.push_back(entry.kind == InstallEntry::Kind::kFile
                                    ? std::optional<std::string>(std::string())
                                    : std::nullopt);
  }
  return plan;
}
