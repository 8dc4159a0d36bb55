#include "platform/commit.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

bool IsTempName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempRandomLength || !name.starts_with(kTempPrefix)) {
    return false;
  }
  for (char c : name.substr(kTempPrefix.size())) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

std::string KindRefusal(EntryStat::Type type) {
  switch (type) {
    case EntryStat::Type::kLink:
      return "Is a symbolic link, which is not followed";
    case EntryStat::Type::kDirectory:
      return "Is a directory";
    default:
      return "Not a regular file";
  }
}

namespace {

// How much of an old file that is to be kept is read, to tell a backup that holds its bytes
// already: far more than any file of the set. One larger (grown by hand or by another account,
// without end perhaps) is never taken into memory whole; it is kept under a free name.
constexpr uint64_t kMaxBackupCompared = 1 << 20;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string Shown(const RelativePath& path) {
  return path.empty() ? "." : Platform::DisplayPath(path);
}

RelativePath Parent(const RelativePath& path) { return {path.begin(), path.end() - 1}; }

RelativePath Sibling(const RelativePath& path, const std::string& name) {
  RelativePath sibling = Parent(path);
  sibling.push_back(name);
  return sibling;
}

Status Failed(const std::string& what, const RelativePath& path, const std::string& reason) {
  return Status::WithReason(what + " " + Quoted(Shown(path)), reason);
}

Status Failed(const std::string& what, const RelativePath& path, const FsError& error) {
  return Failed(what, path, error.reason());
}

Status Failed(const std::string& what, const RelativePath& path, int error_number) {
  return Status::IoError(what + " " + Quoted(Shown(path)), error_number);
}

// One changed file: its new bytes written beside it, waiting to be renamed over it.
struct Staged {
  FsHandle dir = kNoHandle;
  RelativePath path;
  FsHandle file = kNoHandle;  // The new bytes, open until they are flushed.
  std::string temp_name;      // Where the new bytes are, until renamed.
  bool exists = false;        // An old file is replaced.
  EntryStat old;
  std::string keep_name;     // A second name of the old file, to put it back by.
  std::string backup_name;   // Where the old file is kept after the commit; empty for none.
  bool make_backup = false;  // backup_name is to be added; else it holds the old bytes already.

  bool backed_up = false;  // backup_name was added.
  bool renamed = false;    // The new bytes are at `path`.
  bool temp_gone = false;  // temp_name no longer names anything of ours.
  bool keep_gone = false;  // keep_name no longer names anything of ours.
};

// Holds the signals that would end the process for as long as it lives.
class HeldSignals {
 public:
  explicit HeldSignals(FileSystem& fs) : fs_(fs) { fs_.HoldSignals(true); }
  ~HeldSignals() { fs_.HoldSignals(false); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  FileSystem& fs_;
};

class Committer {
 public:
  Committer(FileSystem& fs, FsHandle install_dir, CommitResult& result)
      : fs_(fs), install_dir_(install_dir), result_(result) {
    dirs_[{}].handle = install_dir;
  }
  ~Committer() {
    for (FsHandle handle : opened_) fs_.Close(handle);
  }
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  void Run(const InstallSet& set);

 private:
  struct Dir {
    FsHandle handle = kNoHandle;  // None when it could not be made, or only needs to exist.
    bool dirty = false;           // Something was renamed or linked into it.
    std::string reason;           // Why it is unusable, for the entries below it.
  };

  void Fail(Status status) { result_.failures.push_back(std::move(status)); }
  std::string NewTempName();
  void RemoveLeftovers(const RelativePath& dir);
  void RemoveTemp(FsHandle dir, const RelativePath& path, const std::string& name);
  void MakeDirectory(const RelativePath& path, bool holds_entries, bool stages_here,
                     EntryAction& action);
  void StageFile(const InstallEntry& entry, EntryAction& action);
  bool FilesMatch(FsHandle dir, const std::string& name, const EntryStat& expected,
                  const std::string& bytes, std::string* error);
  bool ChooseBackup(Staged& file, const std::string& old_bytes);
  bool FlushStaged();
  FsError RenameOver(const Staged& file, const std::string& from);
  bool ReplaceAll();
  void PutBack(size_t failed);
  void KeepOld(Staged& file);
  void RemoveStagedNames();
  void FlushDirectories();

  FileSystem& fs_;
  FsHandle install_dir_;
  CommitResult& result_;
  std::map<RelativePath, Dir> dirs_;
  std::vector<FsHandle> opened_;
  std::vector<Staged> staged_;
  std::mt19937 random_{std::random_device{}()};
};

void Committer::Run(const InstallSet& set) {
  // The directories that files are staged in: the only ones whose leftovers are ours to remove.
  std::set<RelativePath> staging_dirs;
  for (const InstallEntry& entry : set.entries) {
    if (entry.kind == InstallEntry::Kind::kFile) staging_dirs.insert(Parent(entry.path));
  }
  // Temporary files of a run killed outright are removed under the lock, before this run stages
  // its own.
  if (staging_dirs.count({}) != 0) RemoveLeftovers({});
  HeldSignals held(fs_);
  for (size_t i = 0; i < set.entries.size(); ++i) {
    const InstallEntry& entry = set.entries[i];
    if (entry.kind == InstallEntry::Kind::kDirectory) {
      MakeDirectory(entry.path, set.HoldsEntriesBelow(entry.path),
                    staging_dirs.count(entry.path) != 0, result_.actions[i]);
    } else {
      StageFile(entry, result_.actions[i]);
    }
  }
  // Every file written first and flushed after, so that the file system commits them together.
  const bool replaced = result_.failures.empty() && FlushStaged() && ReplaceAll();
  if (!replaced) {
    // Only the backups still there: those added before a put-back failed.
    result_.backups.clear();
    for (const Staged& file : staged_) {
      if (result_.mixed && file.backed_up) {
        result_.backups.push_back(Platform::DisplayPath(Sibling(file.path, file.backup_name)));
      }
    }
  }
  RemoveStagedNames();
  FlushDirectories();
}

std::string Committer::NewTempName() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string name(kTempPrefix);
  for (size_t i = 0; i < kTempRandomLength; ++i) name += kLetters[pick(random_)];
  return name;
}

// Removes the temporary files of this program that the user who runs it left in `dir`: regular
// files, with exactly the program's pattern, owned by that user. Another user's, or a message
// that happens to arrive with such a name, is not ours to remove.
void Committer::RemoveLeftovers(const RelativePath& dir) {
  const FsHandle handle = dirs_[dir].handle;
  std::vector<std::string> names;
  if (FsError listed = fs_.List(handle, &names); !listed.ok()) {
    return Fail(Failed("cannot read directory", dir, listed));
  }
  for (const std::string& name : names) {
    if (!IsTempName(name)) continue;
    RelativePath path = dir;
    path.push_back(name);
    EntryStat stat;
    if (FsError error = fs_.Stat(handle, name, false, &stat); !error.ok()) {
      Fail(Failed("cannot remove", path, error));
      continue;
    }
    if (stat.type == EntryStat::Type::kFile && stat.mine) RemoveTemp(handle, path, name);
  }
}

// Removes a temporary name of this program's; one that cannot be removed is named.
void Committer::RemoveTemp(FsHandle dir, const RelativePath& path, const std::string& name) {
  if (FsError error = fs_.Unlink(dir, name);
      !error.ok() && error.kind() != FsError::Kind::kMissing) {
    Fail(Failed("cannot remove", path, error));
  }
}

void Committer::MakeDirectory(const RelativePath& path, bool holds_entries, bool stages_here,
                              EntryAction& action) {
  const Dir& parent = dirs_[Parent(path)];
  Dir& dir = dirs_[path];
  const std::string& name = path.back();
  auto fail = [&](Status status) {
    dir.reason = status.reason();
    Fail(std::move(status));
  };
  if (parent.handle == kNoHandle)
    return fail(Failed("cannot create directory", path, parent.reason));
  FsError made = fs_.MakeDir(parent.handle, name);
  if (!made.ok() && made.kind() != FsError::Kind::kExists) {
    return fail(Failed("cannot create directory", path, made));
  }
  if (made.ok()) {
    action = EntryAction::kCreate;
    // A new directory belongs to whoever owns the installation: the agent's account, not root.
    if (FsError owned = fs_.SetOwner(install_dir_, parent.handle, name); !owned.ok()) {
      return fail(Failed("cannot create directory", path, owned));
    }
  }
  if (!holds_entries) {
    // Only needs to exist: an existing link to a directory will do, since nothing is made in it.
    EntryStat stat;
    if (FsError error = fs_.Stat(parent.handle, name, true, &stat); !error.ok()) {
      return fail(Failed("cannot create directory", path, error));
    }
    if (stat.type != EntryStat::Type::kDirectory) {
      return fail(Failed("cannot create directory", path, ENOTDIR));
    }
    return;
  }
  FsHandle handle = kNoHandle;
  if (FsError opened = fs_.OpenDir(parent.handle, name, &handle); !opened.ok()) {
    EntryStat stat;
    if (fs_.Stat(parent.handle, name, false, &stat).ok() &&
        stat.type != EntryStat::Type::kDirectory && stat.type != EntryStat::Type::kMissing) {
      if (stat.type == EntryStat::Type::kLink) {
        return fail(Failed("cannot create directory", path, KindRefusal(stat.type)));
      }
      return fail(Failed("cannot create directory", path, ENOTDIR));
    }
    return fail(Failed("cannot create directory", path, opened));
  }
  opened_.push_back(handle);
  dir.handle = handle;
  // A directory this run made holds nothing to clean up.
  if (stages_here && !made.ok()) RemoveLeftovers(path);
}

void Committer::StageFile(const InstallEntry& entry, EntryAction& action) {
  const Dir& dir = dirs_[Parent(entry.path)];
  if (dir.handle == kNoHandle) return Fail(Failed("cannot write", entry.path, dir.reason));
  const std::string& name = entry.path.back();
  auto fail = [&](const auto& reason) { Fail(Failed("cannot write", entry.path, reason)); };

  Staged file;
  file.dir = dir.handle;
  file.path = entry.path;
  if (FsError error = fs_.Stat(dir.handle, name, false, &file.old); !error.ok()) {
    return fail(error);
  }
  file.exists = file.old.type != EntryStat::Type::kMissing;
  FsHandle old_file = kNoHandle;
  std::string old_bytes;
  if (file.exists) {
    if (file.old.type != EntryStat::Type::kFile) return fail(KindRefusal(file.old.type));
    // A file the user may not write stays as it is, as a plain open for writing would refuse
    // it; so does one the user may write but not replace (another's, in a sticky directory).
    if (FsError error = fs_.CheckMayReplace(dir.handle, name); !error.ok()) return fail(error);
    if (FsError error = fs_.OpenFile(dir.handle, name, &old_file); !error.ok()) {
      return fail(error);
    }
    EntryStat opened;
    FsError error = fs_.StatOpen(old_file, &opened);
    if (error.ok() && (!opened.SameFile(file.old) || opened.type != EntryStat::Type::kFile)) {
      error = FsError(FsError::Kind::kOther, Status::IoError("", EAGAIN).reason());
    }
    // Enough to tell whether it holds these bytes; all of it when it may be kept as a backup.
    if (error.ok()) {
      const uint64_t wanted = entry.keep_backup ? std::min(opened.size, kMaxBackupCompared)
                                                : uint64_t{entry.contents.size()};
      error = fs_.Read(old_file, static_cast<size_t>(wanted) + 1, &old_bytes);
    }
    if (!error.ok()) {
      fs_.Close(old_file);
      return fail(error);
    }
    if (old_bytes == entry.contents) {
      fs_.Close(old_file);
      return;  // Left alone: not even its time stamps change.
    }
    action = EntryAction::kReplace;
  } else {
    action = EntryAction::kCreate;
  }

  FsError created;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temp_name = NewTempName();
    created = fs_.MakeFile(dir.handle, file.temp_name, !file.exists, &file.file);
    if (created.kind() != FsError::Kind::kExists) break;
  }
  FsError error = created;
  if (error.ok()) {
    // A replaced file keeps its owner, mode and attributes; a new one belongs to whoever owns
    // the installation.
    error = file.exists ? fs_.CopyMetadata(old_file, file.file)
                        : fs_.SetOwner(install_dir_, file.file, "");
  }
  if (error.ok()) error = fs_.Write(file.file, entry.contents);
  if (old_file != kNoHandle) fs_.Close(old_file);
  if (!error.ok()) {
    fail(error);
    if (created.ok()) {
      fs_.Close(file.file);
      RemoveTemp(file.dir, Sibling(entry.path, file.temp_name), file.temp_name);
    }
    return;
  }
  auto discard = [&] {
    fs_.Close(file.file);
    RemoveTemp(file.dir, Sibling(entry.path, file.temp_name), file.temp_name);
    if (!file.keep_name.empty()) {
      RemoveTemp(file.dir, Sibling(entry.path, file.keep_name), file.keep_name);
    }
  };
  if (file.exists) {
    // A second name of the old file, without a copy: its bytes and metadata exactly as they
    // were, to put it back by should a later rename fail.
    FsError linked;
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.keep_name = NewTempName();
      linked = fs_.Link(dir.handle, name, file.keep_name);
      if (linked.kind() != FsError::Kind::kExists) break;
    }
    if (!linked.ok()) {
      file.keep_name.clear();
      fail(linked);
      return discard();
    }
    if (entry.keep_backup && !ChooseBackup(file, old_bytes)) return discard();
  }
  staged_.push_back(std::move(file));
}

// Whether the regular file `name` in `dir` is the file `expected` is or holds `bytes`.
bool Committer::FilesMatch(FsHandle dir, const std::string& name, const EntryStat& expected,
                           const std::string& bytes, std::string* error) {
  EntryStat stat;
  if (FsError failed = fs_.Stat(dir, name, false, &stat); !failed.ok()) {
    *error = failed.reason();
    return false;
  }
  if (stat.type != EntryStat::Type::kFile) return false;
  if (stat.SameFile(expected)) return true;
  // `bytes` may be only the first part of a large file.
  if (stat.size != bytes.size() || expected.size != bytes.size()) return false;
  FsHandle file = kNoHandle;
  std::string contents;
  FsError failed = fs_.OpenFile(dir, name, &file);
  if (failed.ok()) {
    failed = fs_.Read(file, bytes.size() + 1, &contents);
    fs_.Close(file);
  }
  if (!failed.ok()) *error = failed.reason();
  return failed.ok() && contents == bytes;
}

// The first of "<name>.bak", "<name>.bak.1", ... that is free or already holds the old bytes: no
// backup is ever overwritten.
bool Committer::ChooseBackup(Staged& file, const std::string& old_bytes) {
  const std::string& name = file.path.back();
  for (int number = 0; number < kMaxBackupNames; ++number) {
    const std::string backup = BackupName(name, number);
    EntryStat stat;
    if (FsError error = fs_.Stat(file.dir, backup, false, &stat); !error.ok()) {
      Fail(Failed("cannot write", Sibling(file.path, backup), error));
      return false;
    }
    std::string error;
    if (stat.type == EntryStat::Type::kMissing) {
      file.make_backup = true;
    } else if (!FilesMatch(file.dir, backup, file.old, old_bytes, &error)) {
      if (!error.empty()) {
        Fail(Failed("cannot write", Sibling(file.path, backup), error));
        return false;
      }
      continue;
    }
    file.backup_name = backup;
    result_.backups.push_back(Platform::DisplayPath(Sibling(file.path, backup)));
    return true;
  }
  Fail(Failed("cannot write", Sibling(file.path, BackupName(name, kMaxBackupNames)), EEXIST));
  return false;
}

bool Committer::FlushStaged() {
  bool flushed = true;
  for (Staged& file : staged_) {
    FsError error = fs_.Flush(file.file);
    FsError closed = fs_.Close(file.file);
    file.file = kNoHandle;
    if (error.ok()) error = closed;
    if (!error.ok()) {
      Fail(Failed("cannot write", file.path, error));
      flushed = false;
    }
  }
  return flushed;
}

// Renames `from` over the file's name. A rename between two links of one file does nothing, and
// leaves `from`: that name is removed then.
FsError Committer::RenameOver(const Staged& file, const std::string& from) {
  FsError error = fs_.Rename(file.dir, from, file.path.back());
  EntryStat left;
  if (error.ok() && fs_.Stat(file.dir, from, false, &left).ok() &&
      left.type != EntryStat::Type::kMissing) {
    RemoveTemp(file.dir, Sibling(file.path, from), from);
  }
  return error;
}

// Renames every staged file over its target, each backup added first. A rename can still be
// refused (a sticky directory, an append-only file), and then every file already replaced is
// put back, newest first, so that the old set stands whole.
bool Committer::ReplaceAll() {
  for (size_t i = 0; i < staged_.size(); ++i) {
    Staged& file = staged_[i];
    Dir& dir = dirs_[Parent(file.path)];
    if (file.make_backup) {
      // A link, not a rename: a name taken since it was chosen fails instead of being replaced.
      if (FsError error = fs_.Link(file.dir, file.keep_name, file.backup_name); !error.ok()) {
        Fail(Failed("cannot write", Sibling(file.path, file.backup_name), error));
        PutBack(i);
        return false;
      }
      file.backed_up = true;
      dir.dirty = true;
    }
    if (FsError error = RenameOver(file, file.temp_name); !error.ok()) {
      Fail(Failed("cannot replace", file.path, error));
      PutBack(i);
      return false;
    }
    file.renamed = true;
    file.temp_gone = true;
    dir.dirty = true;
  }
  return true;
}

// Puts back every file replaced before the rename of staged_[failed] failed, newest first. Once
// a put-back fails nothing more is removed: every old file not back in its place is kept under a
// name of its own, and the set is mixed.
void Committer::PutBack(size_t failed) {
  for (size_t i = failed + 1; i-- > 0;) {
    Staged& file = staged_[i];
    if (!file.renamed) continue;
    const std::string& name = file.path.back();
    FsError error = file.exists ? RenameOver(file, file.keep_name) : fs_.Unlink(file.dir, name);
    if (error.ok()) {
      file.renamed = false;
      file.keep_gone = true;
      continue;
    }
    Fail(Failed("cannot put back", file.path, error));
    result_.mixed = true;
    if (file.exists) KeepOld(file);
  }
  // The backups added were second names of old files now back in their places.
  for (Staged& file : staged_) {
    if (!file.backed_up || result_.mixed) continue;
    RemoveTemp(file.dir, Sibling(file.path, file.backup_name), file.backup_name);
  }
}

// The old bytes of a file that could not be put back: under its backup name when it has one,
// else under the first free backup name, so that the next run's clean-up does not take it for a
// leftover.
void Committer::KeepOld(Staged& file) {
  const std::string& name = file.path.back();
  std::string kept_as = file.backed_up ? file.backup_name : std::string();
  for (int number = 0; kept_as.empty() && number < kMaxBackupNames; ++number) {
    const std::string backup = BackupName(name, number);
    FsError error = fs_.Link(file.dir, file.keep_name, backup);
    if (error.ok()) kept_as = backup;
    if (error.kind() != FsError::Kind::kExists) break;
  }
  if (kept_as.empty()) {
    kept_as = file.keep_name;
  } else {
    RemoveTemp(file.dir, Sibling(file.path, file.keep_name), file.keep_name);
  }
  file.keep_gone = true;
  result_.kept.push_back(
      {Platform::DisplayPath(file.path), Platform::DisplayPath(Sibling(file.path, kept_as))});
}

// Removes what is left of the staged names: the new files not renamed, and the second names of
// old files (put back already, or replaced for good).
void Committer::RemoveStagedNames() {
  for (Staged& file : staged_) {
    if (file.file != kNoHandle) fs_.Close(file.file);
    if (!file.temp_gone) RemoveTemp(file.dir, Sibling(file.path, file.temp_name), file.temp_name);
    if (!file.keep_name.empty() && !file.keep_gone) {
      RemoveTemp(file.dir, Sibling(file.path, file.keep_name), file.keep_name);
    }
  }
  staged_.clear();
}

// One flush for each directory that files were renamed into. The directories made earlier are
// not flushed on their own: the flushes of the files after them carry them on a journaling file
// system, and a directory lost in a crash is made again by the next run.
void Committer::FlushDirectories() {
  for (auto& [path, dir] : dirs_) {
    if (!dir.dirty) continue;
    if (FsError error = fs_.Flush(dir.handle); !error.ok()) {
      // The files are in place, but whether they reach the disk is not known: said, not hidden.
      Fail(Status::WithReason("cannot flush " + Quoted(Shown(path)) + " to disk", error.reason()));
    }
  }
}

}  // namespace

CommitResult CommitInstallSet(FileSystem& fs, FsHandle install_dir, const InstallSet& set,
                              const std::function<void()>& waiting) {
  CommitResult result;
  result.actions.assign(set.entries.size(), EntryAction::kUnchanged);
  FsHandle lock = kNoHandle;
  FsError locked = fs.Lock(install_dir, false, &lock);
  if (locked.kind() == FsError::Kind::kBusy) {
    waiting();
    locked = fs.Lock(install_dir, true, &lock);
  }
  if (!locked.ok()) {
    result.failures.push_back(
        Status::WithReason("cannot lock the current directory", locked.reason()));
    return result;
  }
  Committer(fs, install_dir, result).Run(set);
  fs.Unlock(install_dir, lock);
  return result;
}
