/*
 * Builds the Platform on a FileSystem's primitives, resolving every path from open directory
 * handles rather than by name. OpenInstallDir or OpenInstallDirToRead must run first: they hold
 * `install_dir_` and `shown_dir_`, which Commit and Decide hand to CommitInstallSet and
 * DecideInstallSet and from which OpenParent walks a RelativePath one component at a time,
 * refusing links and non-directories. Readers wait out the commit lock in AwaitSteadyInstall and
 * get a stamp of directory times and inodes that InstallChangedSince compares later. OpenSaveFile
 * holds a second directory that SaveFileIs and SaveFile use.
 */
#include "platform/file_system_platform.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/commit.h"
#include "platform/open_path_parent.h"

FileSystemPlatform::~FileSystemPlatform() {
  if (install_dir_ != kNoHandle) fs_->Close(install_dir_);
  if (save_dir_ != kNoHandle) fs_->Close(save_dir_);
}

Status FileSystemPlatform::CurrentDir(std::string* dir, size_t max_length) {
  dir->clear();
  if (FsError error = fs_->CurrentDirPath(max_length, dir); !error.ok()) {
    // Cleared again so a failure never leaves part of a path in `dir`.
    dir->clear();
    return Status::WithReason("_getcwd error", error.reason());
  }
  return Status::Ok();
}

FsError FileSystemPlatform::OpenCurrent() {
  std::string path;
  // `shown_dir_` serves messages only: "." when the path cannot be had or is empty.
  shown_dir_ = fs_->CurrentDirPath(kMaxPathLength, &path).ok() && !path.empty() ? path : ".";
  // An earlier installation handle is closed before reopening, so repeated opens hold one.
  if (install_dir_ != kNoHandle) fs_->Close(install_dir_);
  return fs_->OpenCurrentDir(&install_dir_);
}

Status FileSystemPlatform::OpenInstallDir() {
  FsError error = OpenCurrent();
  if (error.ok()) error = fs_->CheckMayWriteIn(install_dir_);
  if (!error.ok())
    return Status::WithReason("cannot write in '" + shown_dir_ + "'", error.reason());
  return Status::Ok();
}

Status FileSystemPlatform::OpenInstallDirToRead() {
  if (FsError error = OpenCurrent(); !error.ok()) {
    return Status::WithReason("cannot read '" + shown_dir_ + "'", error.reason());
  }
  return Status::Ok();
}

CommitResult FileSystemPlatform::Commit(const Renderer& render,
                                        const std::function<void()>& waiting) {
  return CommitInstallSet(*fs_, install_dir_, shown_dir_, render, waiting);
}

InstallDecision FileSystemPlatform::Decide(const InstallSet& set) {
  return DecideInstallSet(*fs_, install_dir_, shown_dir_, set);
}

// Steps from `install_dir_` through every component but the last without following links. E.g.
// {"a","b","c"}: stat and open a, then b in a (closing a), leaving `parent` on b for the caller to
// look up c. An empty or one-component path leaves `parent` as `install_dir_`.
FsError FileSystemPlatform::OpenParent(const RelativePath& path, FsHandle* parent,
                                       EntryStat* blocking) {
  *parent = install_dir_;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    FsError error = fs_->Stat(*parent, path[i], false, blocking);
    FsHandle next = kNoHandle;
    if (error.ok() && blocking->type == EntryStat::Type::kLink) {
      error = FsError(FsError::Kind::kOther, KindRefusal(blocking->type));
    } else if (error.ok() && blocking->type != EntryStat::Type::kDirectory &&
               blocking->type != EntryStat::Type::kMissing) {
      error = FsError(FsError::Kind::kOther, Status::IoError("", ENOTDIR).reason());
    } else if (error.ok() && blocking->type == EntryStat::Type::kDirectory) {
      error = fs_->OpenDir(*parent, path[i], &next);
    }
    // At most one walked directory stays open; a missing component leaves `next` kNoHandle and
    // ends the walk with success, `blocking` kMissing and no parent held.
    CloseParent(*parent);
    *parent = next;
    if (!error.ok() || next == kNoHandle) return error;
  }
  blocking->type = EntryStat::Type::kDirectory;
  return FsError();
}

void FileSystemPlatform::CloseParent(FsHandle parent) {
  if (parent != install_dir_ && parent != kNoHandle) fs_->Close(parent);
}

FileReading FileSystemPlatform::ReadInstallFile(const RelativePath& path, size_t max_size) {
  FileReading reading;
  auto fail = [&](Status failure) {
    reading.outcome = FileReading::Outcome::kFailed;
    reading.failure = std::move(failure);
    return reading;
  };
  const std::string context = "cannot read '" + DisplayPath(path) + "'";
  FsHandle parent = kNoHandle;
  EntryStat stat;
  // A missing component leaves `stat` kMissing with no error, so the file reads as kMissing; a
  // non-directory component is an error.
  FsError error = OpenParent(path, &parent, &stat);
  if (error.ok() && stat.type == EntryStat::Type::kDirectory) {
    error = fs_->Stat(parent, path.back(), false, &stat);
  }
  if (!error.ok()) {
    CloseParent(parent);
    return fail(Status::WithReason(context, error.reason()));
  }
  if (stat.type == EntryStat::Type::kMissing) {
    CloseParent(parent);
    reading.outcome = FileReading::Outcome::kMissing;
    return reading;
  }
  if (stat.type != EntryStat::Type::kFile) {
    CloseParent(parent);
    // A component on the way that is no directory, or the file itself.
    return fail(Status::WithReason(context, KindRefusal(stat.type)));
  }
  FsHandle file = kNoHandle;
  EntryStat opened;
  error = OpenSeenFile(*fs_, parent, path.back(), stat, &file, &opened);
  CloseParent(parent);
  // One byte past the limit is asked for to tell a file of exactly `max_size` from a longer one:
  // max_size 10 and an 11-byte file read 11 and fail with EFBIG.
  if (error.ok()) error = fs_->Read(file, max_size + 1, &reading.contents);
  if (file != kNoHandle) fs_->Close(file);
  if (!error.ok()) return fail(Status::WithReason(context, error.reason()));
  if (reading.contents.size() > max_size) {
    reading.contents.clear();
    return fail(Status::IoError(context, EFBIG));
  }
  reading.outcome = FileReading::Outcome::kRead;
  return reading;
}

EntryInfo FileSystemPlatform::InspectInstallEntry(const RelativePath& path) {
  EntryInfo info;
  FsHandle parent = kNoHandle;
  EntryStat stat;
  FsError error = OpenParent(path, &parent, &stat);
  if (error.ok() && stat.type == EntryStat::Type::kDirectory) {
    // The empty path is the installation directory, described through its open handle.
    error =
        path.empty() ? fs_->StatOpen(parent, &stat) : fs_->Stat(parent, path.back(), false, &stat);
    // A link reports kind kOther and `link` true; only the followed stat gives
    // `leads_to_directory` and `others_may_write`.
    if (error.ok() && stat.type == EntryStat::Type::kLink) {
      // Where it leads is only looked at, as a commit looks before it takes it for a directory.
      EntryStat target;
      if (FsError followed = fs_->Stat(parent, path.back(), true, &target); !followed.ok()) {
        info.follow_failure = followed.reason();
      } else {
        info.leads_to_directory = target.type == EntryStat::Type::kDirectory;
        info.others_may_write = target.others_may_write;
      }
    }
  }
  CloseParent(parent);
  if (!error.ok()) {
    // Something on the way that is not followed (a link, a file): what stands at the path is
    // not known, and what stands on the way says nothing of it.
    stat = EntryStat();
    stat.type = EntryStat::Type::kOther;
  }
  switch (stat.type) {
    case EntryStat::Type::kMissing:
      info.kind = EntryInfo::Kind::kMissing;
      break;
    case EntryStat::Type::kDirectory:
      info.kind = EntryInfo::Kind::kDirectory;
      break;
    case EntryStat::Type::kFile:
      info.kind = EntryInfo::Kind::kFile;
      break;
    default:
      info.kind = EntryInfo::Kind::kOther;
  }
  info.link = stat.type == EntryStat::Type::kLink;
  if (!info.link) {
    info.others_may_write = stat.others_may_write;
    info.others_may_read = stat.others_may_read;
  }
  return info;
}

std::vector<std::string> FileSystemPlatform::ListLeftovers(const RelativePath& dir) {
  std::vector<std::string> leftovers;
  RelativePath below = dir;
  below.push_back(".");  // OpenParent opens every component of `dir`.
  FsHandle handle = kNoHandle;
  EntryStat stat;
  std::vector<std::string> names;
  // An empty `dir` lists the installation directory itself, which CloseParent leaves open.
  if (OpenParent(below, &handle, &stat).ok() && stat.type == EntryStat::Type::kDirectory &&
      fs_->List(handle, &names).ok()) {
    for (const std::string& name : names) {
      EntryStat entry;
      // Only regular files with a temporary name count; a failed listing gives none.
      if (IsTempName(name) && fs_->Stat(handle, name, false, &entry).ok() &&
          entry.type == EntryStat::Type::kFile) {
        leftovers.push_back(name);
      }
    }
  }
  CloseParent(handle);
  return leftovers;
}

uint64_t FileSystemPlatform::InstallStamp() {
  // Every commit makes and removes its lock file in the installation directory; it makes,
  // renames or removes entries there and in these, and each such change moves the directory's
  // time. One who may not test the lock sees a commit by them, whenever it began.
  static const char* const kChangedByCommits[] = {"workorder", "inbox", "outbox"};
  // Starts from a fixed seed and folds in each value by xor then multiply, so changing any one of
  // them changes the stamp in all but rare cases.
  uint64_t stamp = 14695981039346656037u;
  auto mix = [&stamp](uint64_t value) { stamp = (stamp ^ value) * 1099511628211u; };
  EntryStat stat;
  mix(fs_->StatOpen(install_dir_, &stat).ok() ? stat.modified : 0);
  for (const char* name : kChangedByCommits) {
    EntryStat dir;
    const bool seen = fs_->Stat(install_dir_, name, false, &dir).ok();
    // The inode goes in beside the time so a directory removed and made anew shows; an absent one
    // adds zeros.
    mix(seen ? dir.inode : 0);
    mix(seen ? dir.modified : 0);
  }
  return stamp;
}

bool FileSystemPlatform::RunMayBeInProgress() {
  // Held or free is told, and a held lock waited for; a lock file made by a run that begins
  // just now is no sign of one that was running.
  return fs_->TestLock(install_dir_) == LockState::kUntold;
}

std::optional<uint64_t> FileSystemPlatform::AwaitSteadyInstall(
    const std::function<void()>& waiting) {
  // Polls every 20 ms, calling `waiting` on the first held answer only; past kReaderWaitSeconds it
  // gives up with nullopt. The stamp is taken only after the lock was seen free.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kReaderWaitSeconds);
  bool said = false;
  while (fs_->TestLock(install_dir_) == LockState::kHeld) {
    if (std::chrono::steady_clock::now() >= give_up) return std::nullopt;
    if (!said) waiting();
    said = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return InstallStamp();
}

bool FileSystemPlatform::InstallChangedSince(uint64_t stamp) {
  // A held lock counts as a change even while the stamp is equal.
  return fs_->TestLock(install_dir_) == LockState::kHeld || InstallStamp() != stamp;
}

FileReading FileSystemPlatform::ReadGivenFile(const std::string& path, size_t max_size) {
  FileReading reading;
  OpenedParent opened = OpenPathParent(*fs_, path);
  if (!opened.status.ok()) {
    reading.failure = opened.status;
    return reading;
  }
  EntryStat stat;
  FsError error = fs_->Stat(opened.dir, opened.name, false, &stat);
  // Missing is an error here, unlike in ReadInstallFile; anything but a regular file is refused.
  if (error.ok() && stat.type == EntryStat::Type::kMissing) {
    error = FsError(FsError::Kind::kMissing, Status::IoError("", ENOENT).reason());
  } else if (error.ok() && stat.type != EntryStat::Type::kFile) {
    error = FsError(FsError::Kind::kOther, KindRefusal(stat.type));
  }
  FsHandle file = kNoHandle;
  EntryStat read;
  if (error.ok()) error = OpenSeenFile(*fs_, opened.dir, opened.name, stat, &file, &read);
  // The parent is closed whether or not the file opened.
  fs_->Close(opened.dir);
  if (error.ok()) error = fs_->Read(file, max_size + 1, &reading.contents);
  if (file != kNoHandle) fs_->Close(file);
  if (error.ok() && reading.contents.size() > max_size) {
    error = FsError(FsError::Kind::kOther, Status::IoError("", EFBIG).reason());
  }
  if (!error.ok()) {
    reading.contents.clear();
    reading.failure = Status::WithReason("cannot read '" + path + "'", error.reason());
    return reading;
  }
  reading.outcome = FileReading::Outcome::kRead;
  return reading;
}

Status FileSystemPlatform::OpenSaveFile(const std::string& path) {
  // The earlier save directory is closed and forgotten first, so when OpenPathParent fails
  // `save_dir_` stays kNoHandle and SaveFile answers EBADF.
  if (save_dir_ != kNoHandle) fs_->Close(save_dir_);
  save_dir_ = kNoHandle;
  OpenedParent opened = OpenPathParent(*fs_, path);
  if (!opened.status.ok()) return opened.status;
  save_dir_ = opened.dir;
  save_name_ = opened.name;
  save_shown_ = path;
  EntryStat stat;
  FsError error = fs_->Stat(save_dir_, save_name_, false, &stat);
  if (error.ok() && stat.type != EntryStat::Type::kMissing && stat.type != EntryStat::Type::kFile) {
    // A device, a FIFO, a socket or a directory: never replaced by a regular file.
    error = FsError(FsError::Kind::kOther, KindRefusal(stat.type));
  }
  if (error.ok()) error = fs_->CheckMayWriteIn(save_dir_);
  // Replacement rights are checked only for an existing file; a new name needs only the right to
  // write in the directory.
  if (error.ok() && stat.type == EntryStat::Type::kFile) {
    error = fs_->CheckMayReplace(save_dir_, save_name_);
  }
  if (!error.ok()) return Status::WithReason("cannot write '" + path + "'", error.reason());
  return Status::Ok();
}

bool FileSystemPlatform::SaveFileIs(const RelativePath& path) {
  if (save_dir_ == kNoHandle || install_dir_ == kNoHandle || path.empty()) return false;
  FsHandle parent = kNoHandle;
  EntryStat stat;
  if (!OpenParent(path, &parent, &stat).ok() || stat.type != EntryStat::Type::kDirectory) {
    CloseParent(parent);
    return false;
  }
  EntryStat parent_stat;
  EntryStat save_dir_stat;
  // Directories compare by device and inode, so two spellings of one directory match.
  bool same = fs_->StatOpen(parent, &parent_stat).ok() &&
              fs_->StatOpen(save_dir_, &save_dir_stat).ok() && parent_stat.SameFile(save_dir_stat);
  // Same directory and same name is taken as the same entry without a stat; a different name
  // matches only when both names are links of one file.
  if (same && path.back() != save_name_) {
    // Another name of the same file, or of the same directory.
    EntryStat entry;
    EntryStat saved;
    same = fs_->Stat(parent, path.back(), false, &entry).ok() &&
           fs_->Stat(save_dir_, save_name_, false, &saved).ok() && entry.SameFile(saved);
  }
  CloseParent(parent);
  return same;
}

std::vector<Status> FileSystemPlatform::SaveFile(std::string_view contents) {
  if (save_dir_ == kNoHandle) return {Status::IoError("cannot write '" + save_shown_ + "'", EBADF)};
  // Writes through the directory held since OpenSaveFile, not by resolving the path again.
  return ReplaceFileIn(*fs_, save_dir_, save_name_, save_shown_, contents);
}
