#include "platform/commit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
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

FsError Changed() { return FsError(FsError::Kind::kOther, Status::IoError("", EAGAIN).reason()); }

FsError OpenSeenFile(FileSystem& fs, FsHandle dir, const std::string& name, const EntryStat& seen,
                     FsHandle* file, EntryStat* opened) {
  FsError error = fs.OpenFile(dir, name, file);
  if (error.ok()) error = fs.StatOpen(*file, opened);
  if (error.ok() && (!opened->SameFile(seen) || opened->type != EntryStat::Type::kFile)) {
    error = Changed();
  }
  if (!error.ok() && *file != kNoHandle) {
    fs.Close(*file);
    *file = kNoHandle;
  }
  return error;
}

namespace {

// How much of an old file is read: far more than any file of the set. One larger (grown by hand
// or by another account, without end perhaps) is never taken into memory whole; it is an edit,
// kept under a free name, and shown by no diff.
constexpr uint64_t kMaxOldRead = 1 << 20;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

RelativePath Parent(const RelativePath& path) { return {path.begin(), path.end() - 1}; }

RelativePath Sibling(const RelativePath& path, const std::string& name) {
  RelativePath sibling = Parent(path);
  sibling.push_back(name);
  return sibling;
}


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

// Decides what committing a set does, reading only, and carries the decision out: one algorithm
// for the commit, the dry run and the check, which stop after Decide.
class Committer {
 public:
  Committer(FileSystem& fs, FsHandle install_dir, std::string shown_dir)
      : fs_(fs), install_dir_(install_dir), shown_dir_(std::move(shown_dir)) {
    dirs_[{}].handle = install_dir;
    // No directory yet: the run would make it, and everything in it.
    if (install_dir == kNoHandle) dirs_[{}].state = Dir::State::kToMake;
  }
  ~Committer() {
    for (Staged& file : staged_) {
      if (file.file != kNoHandle) fs_.Close(file.file);
    }
    for (FileState& file : files_) {
      if (file.old_file != kNoHandle) fs_.Close(file.old_file);
    }
    for (FsHandle handle : opened_) fs_.Close(handle);
  }
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  // For a file outside the installation: named as `shown` in messages, and no leftover removed,
  // since no lock keeps another run's temporary files from being taken for them.
  void ReplaceOneFile(std::string name, std::string shown) {
    file_name_ = std::move(name);
    shown_file_ = std::move(shown);
    remove_leftovers_ = false;
  }

  // Reads what stands at each entry of `set` and decides what happens to it.
  InstallDecision Decide(const InstallSet& set);
  // Carries out `decision`, which Decide made for `set` and which holds no failure.
  void CarryOut(const InstallSet& set, const InstallDecision& decision, CommitResult& result);

 private:
  struct Dir {
    enum class State { kThere, kToMake, kUnusable };
    State state = State::kThere;
    FsHandle handle = kNoHandle;  // Open when it holds entries of the set.
    std::string reason;           // kUnusable: why, for the entries below it.
    bool dirty = false;           // An entry was made, renamed or removed in it.
  };
  // What Decide found at a file of the set.
  struct FileState {
    EntryStat old;                  // What stood there; kMissing for none.
    FsHandle old_file = kNoHandle;  // Open on the old file, to give its metadata on.
    std::string backup_name;        // Where the old file is kept; empty for none.
    bool make_backup = false;       // backup_name is to be added; else it holds the old bytes.
  };
  // One changed file: its new bytes written beside it, waiting to be renamed over it.
  struct Staged {
    size_t entry = 0;
    FsHandle dir = kNoHandle;
    RelativePath path;
    FsHandle file = kNoHandle;  // The new bytes, open until they are flushed.
    std::string temp_name;      // Where the new bytes are, until renamed.
    bool exists = false;        // An old file is replaced.
    std::string keep_name;      // A second name of the old file, to put it back by.
    std::string backup_name;
    bool make_backup = false;

    bool backed_up = false;  // backup_name was added.
    bool renamed = false;    // The new bytes are at `path`.
    bool temp_gone = false;  // temp_name no longer names anything of ours.
    bool keep_gone = false;  // keep_name no longer names anything of ours.
  };

  std::string Shown(const RelativePath& path) const {
    if (!shown_file_.empty() && path == RelativePath{file_name_}) return shown_file_;
    if (!shown_file_.empty() && !shown_dir_.empty() && path.size() == 1) {
      return shown_dir_ + Platform::kSeparator + path[0];
    }
    return path.empty() ? shown_dir_ : Platform::DisplayPath(path);
  }
  Status Failed(const std::string& what, const RelativePath& path,
                const std::string& reason) const {
    return Status::WithReason(what + " " + Quoted(Shown(path)), reason);
  }
  Status Failed(const std::string& what, const RelativePath& path, const FsError& error) const {
    return Failed(what, path, error.reason());
  }
  Status Failed(const std::string& what, const RelativePath& path, int error_number) const {
    return Status::IoError(what + " " + Quoted(Shown(path)), error_number);
  }

  void DecideDirectory(const InstallSet& set, size_t i, InstallDecision& decision);
  void DecideFile(const InstallEntry& entry, size_t i, InstallDecision& decision);
  bool FilesMatch(FsHandle dir, const std::string& name, const EntryStat& expected,
                  const std::string& bytes, std::string* error);
  std::optional<Status> ChooseBackup(const InstallEntry& entry, FileState& file,
                                     const std::optional<std::string>& old_bytes);

  void Fail(Status status) { result_->failures.push_back(std::move(status)); }
  std::string NewTempName();
  void RemoveLeftovers(const RelativePath& dir);
  void RemoveTemp(const RelativePath& dir, const std::string& name);
  void MakeDirectory(const InstallSet& set, size_t i);
  void StageFile(const InstallEntry& entry, size_t i);
  FsError UnderNewTempName(std::string* name,
                           const std::function<FsError(const std::string&)>& make);
  FsError WriteStaged(const InstallEntry& entry, const FileState& old, const Staged& file);
  FsError KeepSecondName(Staged& file, const FileState& old,
                         const std::optional<std::string>& bytes);
  FsError CheckKept(const Staged& file, const FileState& old,
                    const std::optional<std::string>& bytes);
  void DiscardStaged(Staged& file);
  bool FlushStaged();
  FsError RenameOver(Staged& file, const std::string& from);
  bool ReplaceAll();
  void PutBack(size_t failed);
  void KeepOld(Staged& file);
  void RemoveStagedNames();
  void FlushDirectories();

  FileSystem& fs_;
  FsHandle install_dir_;
  std::string shown_dir_;
  std::string file_name_;
  std::string shown_file_;
  bool remove_leftovers_ = true;
  std::map<RelativePath, Dir> dirs_;
  std::vector<FsHandle> opened_;
  std::vector<FileState> files_;  // One for each entry of the set.
  const InstallDecision* decision_ = nullptr;
  CommitResult* result_ = nullptr;
  std::vector<Staged> staged_;
  std::mt19937 random_{std::random_device{}()};
};

InstallDecision Committer::Decide(const InstallSet& set) {
  InstallDecision decision;
  files_.assign(set.entries.size(), FileState());
  decision.actions.assign(set.entries.size(), EntryAction::kUnchanged);
  decision.old_contents.assign(set.entries.size(), std::nullopt);
  for (size_t i = 0; i < set.entries.size(); ++i) {
    if (set.entries[i].kind == InstallEntry::Kind::kDirectory) {
      DecideDirectory(set, i, decision);
    } else {
      DecideFile(set.entries[i], i, decision);
    }
  }
  return decision;
}

void Committer::DecideDirectory(const InstallSet& set, size_t i, InstallDecision& decision) {
  const RelativePath& path = set.entries[i].path;
  const Dir& parent = dirs_[Parent(path)];
  Dir& dir = dirs_[path];
  auto fail = [&](Status status) {
    dir.state = Dir::State::kUnusable;
    dir.reason = status.reason();
    decision.failures.push_back({i, std::move(status)});
  };
  if (parent.state == Dir::State::kUnusable) {
    return fail(Failed("cannot create directory", path, parent.reason));
  }
  if (parent.state == Dir::State::kToMake) {
    dir.state = Dir::State::kToMake;
    decision.actions[i] = EntryAction::kCreate;
    return;
  }
  const std::string& name = path.back();
  EntryStat stat;
  if (FsError error = fs_.Stat(parent.handle, name, false, &stat); !error.ok()) {
    return fail(Failed("cannot create directory", path, error));
  }
  const bool holds_entries = set.HoldsEntriesBelow(path);
  switch (stat.type) {
    case EntryStat::Type::kMissing:
      dir.state = Dir::State::kToMake;
      decision.actions[i] = EntryAction::kCreate;
      return;
    case EntryStat::Type::kDirectory:
      break;
    case EntryStat::Type::kLink: {
      // One that only needs to exist may be a link to a directory elsewhere, since nothing is
      // made in it; one that holds entries of the set is never followed.
      if (holds_entries)
        return fail(Failed("cannot create directory", path, KindRefusal(stat.type)));
      EntryStat target;
      if (FsError error = fs_.Stat(parent.handle, name, true, &target); !error.ok()) {
        return fail(Failed("cannot create directory", path, error));
      }
      if (target.type != EntryStat::Type::kDirectory) {
        return fail(Failed("cannot create directory", path, ENOTDIR));
      }
      return;
    }
    default:
      return fail(Failed("cannot create directory", path, ENOTDIR));
  }
  if (!holds_entries) return;
  FsHandle handle = kNoHandle;
  if (FsError error = fs_.OpenDir(parent.handle, name, &handle); !error.ok()) {
    return fail(Failed("cannot create directory", path, error));
  }
  opened_.push_back(handle);
  EntryStat opened;
  FsError error = fs_.StatOpen(handle, &opened);
  if (error.ok() && !opened.SameFile(stat)) error = Changed();
  if (!error.ok()) return fail(Failed("cannot create directory", path, error));
  dir.handle = handle;
}

void Committer::DecideFile(const InstallEntry& entry, size_t i, InstallDecision& decision) {
  const Dir& dir = dirs_[Parent(entry.path)];
  auto fail = [&](const auto& reason) {
    decision.failures.push_back({i, Failed("cannot write", entry.path, reason)});
  };
  if (dir.state == Dir::State::kUnusable) return fail(dir.reason);
  if (dir.state == Dir::State::kToMake) {
    decision.actions[i] = EntryAction::kCreate;
    decision.old_contents[i].emplace();
    return;
  }
  const std::string& name = entry.path.back();
  FileState& file = files_[i];
  if (FsError error = fs_.Stat(dir.handle, name, false, &file.old); !error.ok()) {
    return fail(error);
  }
  if (file.old.type == EntryStat::Type::kMissing) {
    decision.actions[i] = EntryAction::kCreate;
    decision.old_contents[i].emplace();
    return;
  }
  if (file.old.type != EntryStat::Type::kFile) return fail(KindRefusal(file.old.type));
  EntryStat opened;
  FsError error = OpenSeenFile(fs_, dir.handle, name, file.old, &file.old_file, &opened);
  std::string bytes;
  if (error.ok()) error = fs_.Read(file.old_file, kMaxOldRead + 1, &bytes);
  if (!error.ok()) return fail(error);
  file.old = opened;
  std::optional<std::string> old;
  if (bytes.size() <= kMaxOldRead) old = std::move(bytes);
  if (old && *old == entry.contents) {
    fs_.Close(file.old_file);
    file.old_file = kNoHandle;
    decision.old_contents[i] = std::move(old);
    return;  // Left alone: not even its time stamps change.
  }
  decision.actions[i] = EntryAction::kReplace;
  // An edit of the operator's: bytes that this program wrote for neither these answers nor
  // those the installation was made with.
  const bool edited = !old || !entry.unedited || *old != *entry.unedited;
  if (entry.keep_backup && edited) {
    if (std::optional<Status> failure = ChooseBackup(entry, file, old)) {
      decision.failures.push_back({i, std::move(*failure)});
    } else {
      decision.backups.push_back({Platform::DisplayPath(entry.path),
                                  Platform::DisplayPath(Sibling(entry.path, file.backup_name))});
    }
  }
  decision.old_contents[i] = std::move(old);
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

// The first of "<name>.bak", "<name>.bak.1", ... that is free or already holds the old bytes
// (`old_bytes`, nothing for a file too large to compare): no backup is ever overwritten, and
// whatever else stands at a name (a directory, a link) is passed by.
std::optional<Status> Committer::ChooseBackup(const InstallEntry& entry, FileState& file,
                                              const std::optional<std::string>& old_bytes) {
  const std::string& name = entry.path.back();
  const FsHandle dir = dirs_[Parent(entry.path)].handle;
  for (int number = 0; number < kMaxBackupNames; ++number) {
    const std::string backup = BackupName(name, number);
    EntryStat stat;
    if (FsError error = fs_.Stat(dir, backup, false, &stat); !error.ok()) {
      return Failed("cannot write", Sibling(entry.path, backup), error);
    }
    if (stat.type == EntryStat::Type::kMissing) {
      file.make_backup = true;
    } else {
      std::string error;
      if (!old_bytes || !FilesMatch(dir, backup, file.old, *old_bytes, &error)) {
        if (!error.empty()) return Failed("cannot write", Sibling(entry.path, backup), error);
        continue;
      }
    }
    file.backup_name = backup;
    return std::nullopt;
  }
  return Failed("cannot write", Sibling(entry.path, BackupName(name, kMaxBackupNames)), EEXIST);
}

void Committer::CarryOut(const InstallSet& set, const InstallDecision& decision,
                         CommitResult& result) {
  decision_ = &decision;
  result_ = &result;
  result.actions.assign(set.entries.size(), EntryAction::kUnchanged);
  // Temporary files of a run killed outright are removed under the lock, before this run stages
  // its own, in the directories files are staged in.
  for (const RelativePath& dir : set.StagingDirs()) {
    if (remove_leftovers_ && dirs_[dir].handle != kNoHandle) RemoveLeftovers(dir);
  }
  HeldSignals held(fs_);
  for (size_t i = 0; i < set.entries.size(); ++i) {
    if (set.entries[i].kind == InstallEntry::Kind::kDirectory) {
      MakeDirectory(set, i);
    } else {
      StageFile(set.entries[i], i);
    }
  }
  // Every file written first and flushed after, so that the file system commits them together.
  const bool replaced = result.failures.empty() && FlushStaged() && ReplaceAll();
  for (const Staged& file : staged_) {
    // Those kept: every backup of a complete commit (added, or one that held the old bytes
    // already), else only those added before a put-back failed.
    const bool kept = file.backed_up || (!file.backup_name.empty() && !file.make_backup);
    if (replaced ? kept : result.mixed && file.backed_up) {
      result.backups.push_back({Platform::DisplayPath(file.path),
                                Platform::DisplayPath(Sibling(file.path, file.backup_name))});
    }
    if (file.renamed) {
      result.actions[file.entry] = file.exists ? EntryAction::kReplace : EntryAction::kCreate;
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

// Removes the temporary files of this program left in `dir`: regular files with exactly the
// program's pattern, owned by the user who runs it or, for an administrator, by the owner of the
// installation, to whom such a run gives its temporaries. Another user's, or a message that
// happens to arrive with such a name, is not ours to remove.
void Committer::RemoveLeftovers(const RelativePath& dir) {
  const FsHandle handle = dirs_[dir].handle;
  std::vector<std::string> names;
  if (FsError listed = fs_.List(handle, &names); !listed.ok()) {
    return Fail(Failed("cannot read directory", dir, listed));
  }
  EntryStat install;
  const bool given_away =
      fs_.GivesEntriesAway(install_dir_) && fs_.StatOpen(install_dir_, &install).ok();
  for (const std::string& name : names) {
    if (!IsTempName(name)) continue;
    RelativePath path = dir;
    path.push_back(name);
    EntryStat stat;
    if (FsError error = fs_.Stat(handle, name, false, &stat); !error.ok()) {
      Fail(Failed("cannot remove", path, error));
      continue;
    }
    const bool ours = stat.mine || (given_away && stat.owner == install.owner);
    if (stat.type == EntryStat::Type::kFile && ours) RemoveTemp(dir, name);
  }
}

// Removes a temporary name of this program's from the directory `dir`; one that cannot be
// removed is named.
void Committer::RemoveTemp(const RelativePath& dir, const std::string& name) {
  Dir& in = dirs_[dir];
  RelativePath path = dir;
  path.push_back(name);
  FsError error = fs_.Unlink(in.handle, name);
  if (error.ok()) in.dirty = true;
  if (!error.ok() && error.kind() != FsError::Kind::kMissing) {
    Fail(Failed("cannot remove", path, error));
  }
}

void Committer::MakeDirectory(const InstallSet& set, size_t i) {
  const RelativePath& path = set.entries[i].path;
  Dir& parent = dirs_[Parent(path)];
  Dir& dir = dirs_[path];
  if (dir.state != Dir::State::kToMake) return;
  auto fail = [&](Status status) {
    dir.state = Dir::State::kUnusable;
    dir.reason = status.reason();
    Fail(std::move(status));
  };
  if (parent.handle == kNoHandle)
    return fail(Failed("cannot create directory", path, parent.reason));
  const std::string& name = path.back();
  // Decided missing under the lock: a name taken since is not this run's to use.
  if (FsError made = fs_.MakeDir(parent.handle, name); !made.ok()) {
    return fail(Failed("cannot create directory", path, made));
  }
  parent.dirty = true;
  result_->actions[i] = EntryAction::kCreate;
  // A new directory belongs to whoever owns the installation: the agent's account, not root. It
  // is given away through a handle on it, checked to be the directory this run made (a link put
  // in its place is not opened, and another's directory is not ours), never by name.
  FsHandle handle = kNoHandle;
  FsError error = fs_.OpenDir(parent.handle, name, &handle);
  if (error.ok()) opened_.push_back(handle);
  EntryStat made;
  if (error.ok()) error = fs_.StatOpen(handle, &made);
  // Giving it away is what a directory swapped in would turn against us: then it must be ours.
  if (error.ok() && (made.type != EntryStat::Type::kDirectory ||
                     (fs_.GivesEntriesAway(install_dir_) && !made.mine))) {
    error = Changed();
  }
  if (error.ok()) error = fs_.SetOwner(install_dir_, handle);
  if (!error.ok()) return fail(Failed("cannot create directory", path, error));
  dir.state = Dir::State::kThere;
  if (set.HoldsEntriesBelow(path)) dir.handle = handle;
}

void Committer::StageFile(const InstallEntry& entry, size_t i) {
  const EntryAction action = decision_->actions[i];
  if (action == EntryAction::kUnchanged) return;
  const Dir& dir = dirs_[Parent(entry.path)];
  if (dir.handle == kNoHandle) return Fail(Failed("cannot write", entry.path, dir.reason));
  auto fail = [&](const auto& reason) { Fail(Failed("cannot write", entry.path, reason)); };
  FileState& old = files_[i];

  Staged file;
  file.entry = i;
  file.dir = dir.handle;
  file.path = entry.path;
  file.exists = action == EntryAction::kReplace;
  file.backup_name = old.backup_name;
  file.make_backup = old.make_backup;
  if (file.exists) {
    // A file the user may not write stays as it is, as a plain open for writing would refuse
    // it; so does one the user may write but not replace (another's, in a sticky directory).
    if (FsError error = fs_.CheckMayReplace(dir.handle, entry.path.back()); !error.ok()) {
      return fail(error);
    }
  }
  const FsError created = UnderNewTempName(&file.temp_name, [&](const std::string& temp) {
    return fs_.MakeFile(file.dir, temp, !file.exists, &file.file);
  });
  const FsError written = created.ok() ? WriteStaged(entry, old, file) : created;
  // Not held open while it is linked and renamed over: Windows refuses both on an open file.
  if (old.old_file != kNoHandle) fs_.Close(old.old_file);
  old.old_file = kNoHandle;
  if (!written.ok()) {
    fail(written);
    if (created.ok()) DiscardStaged(file);
    return;
  }
  if (file.exists) {
    if (FsError kept = KeepSecondName(file, old, decision_->old_contents[i]); !kept.ok()) {
      fail(kept);
      DiscardStaged(file);
      return;
    }
  }
  staged_.push_back(std::move(file));
}

// Calls `make` with fresh temporary names until one is not taken, a hundred times at most, and
// leaves in `name` the last one tried.
FsError Committer::UnderNewTempName(std::string* name,
                                    const std::function<FsError(const std::string&)>& make) {
  FsError made;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = NewTempName();
    made = make(*name);
    if (made.kind() != FsError::Kind::kExists) break;
  }
  return made;
}

// Gives the new file just made its metadata and writes its bytes.
FsError Committer::WriteStaged(const InstallEntry& entry, const FileState& old,
                               const Staged& file) {
  // A replaced file keeps its owner, mode and attributes; a new one belongs to whoever owns the
  // installation.
  FsError error = file.exists ? fs_.CopyMetadata(old.old_file, file.file)
                              : fs_.SetOwner(install_dir_, file.file);
  if (error.ok()) error = fs_.Write(file.file, entry.contents);
  return error;
}

// Adds a second name of the old file (a copy where the system has no second names: Windows),
// its bytes exactly as they were, to put it back by should a later rename fail. It must hold the
// file decided on (`bytes`, as read then); when it cannot be added or does not, none is left.
FsError Committer::KeepSecondName(Staged& file, const FileState& old,
                                  const std::optional<std::string>& bytes) {
  FsError linked = UnderNewTempName(&file.keep_name, [&](const std::string& keep) {
    return fs_.Link(file.dir, file.path.back(), keep);
  });
  if (linked.ok()) {
    linked = CheckKept(file, old, bytes);
    if (!linked.ok()) RemoveTemp(Parent(file.path), file.keep_name);
  }
  if (!linked.ok()) file.keep_name.clear();
  return linked;
}

// Whether the second name holds the old file decided on: the bytes read then or, for one too
// large to have been read whole, at least a file as large.
FsError Committer::CheckKept(const Staged& file, const FileState& old,
                             const std::optional<std::string>& bytes) {
  std::string error;
  bool same = false;
  if (bytes) {
    same = FilesMatch(file.dir, file.keep_name, old.old, *bytes, &error);
  } else {
    EntryStat kept;
    if (FsError failed = fs_.Stat(file.dir, file.keep_name, false, &kept); failed.ok()) {
      same = kept.type == EntryStat::Type::kFile &&
             (kept.SameFile(old.old) || kept.size == old.old.size);
    } else {
      error = failed.reason();
    }
  }
  if (same) return FsError();
  return error.empty() ? Changed() : FsError(FsError::Kind::kOther, error);
}

// Closes and removes the new file of one that is not staged after all.
void Committer::DiscardStaged(Staged& file) {
  fs_.Close(file.file);
  file.file = kNoHandle;
  RemoveTemp(Parent(file.path), file.temp_name);
}

bool Committer::FlushStaged() {
  std::vector<FsHandle> handles;
  for (const Staged& file : staged_) handles.push_back(file.file);
  const std::vector<FsError> flushed = fs_.FlushAll(handles);
  bool all = true;
  for (size_t i = 0; i < staged_.size(); ++i) {
    Staged& file = staged_[i];
    FsError error = flushed[i];
    FsError closed = fs_.Close(file.file);
    file.file = kNoHandle;
    if (error.ok()) error = closed;
    if (!error.ok()) {
      Fail(Failed("cannot write", file.path, error));
      all = false;
    }
  }
  return all;
}

// Renames `from` over the file's name. A rename between two links of one file does nothing, and
// leaves `from`: that name is removed then.
FsError Committer::RenameOver(Staged& file, const std::string& from) {
  FsError error = fs_.Rename(file.dir, from, file.path.back());
  if (error.ok()) dirs_[Parent(file.path)].dirty = true;
  EntryStat left;
  if (error.ok() && fs_.Stat(file.dir, from, false, &left).ok() &&
      left.type != EntryStat::Type::kMissing) {
    RemoveTemp(Parent(file.path), from);
  }
  return error;
}

// Renames every staged file over its target, each backup added first. A rename can still be
// refused (a sticky directory, an append-only file), and then every file already replaced is
// put back, newest first, so that the old set stands whole.
bool Committer::ReplaceAll() {
  for (size_t i = 0; i < staged_.size(); ++i) {
    Staged& file = staged_[i];
    if (file.make_backup) {
      // A link, not a rename: a name taken since it was chosen fails instead of being replaced.
      if (FsError error = fs_.Link(file.dir, file.keep_name, file.backup_name); !error.ok()) {
        Fail(Failed("cannot write", Sibling(file.path, file.backup_name), error));
        PutBack(i);
        return false;
      }
      file.backed_up = true;
      dirs_[Parent(file.path)].dirty = true;
    }
    if (FsError error = RenameOver(file, file.temp_name); !error.ok()) {
      Fail(Failed("cannot replace", file.path, error));
      PutBack(i);
      return false;
    }
    file.renamed = true;
    file.temp_gone = true;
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
      dirs_[Parent(file.path)].dirty = true;
      continue;
    }
    Fail(Failed("cannot put back", file.path, error));
    result_->mixed = true;
    if (file.exists) KeepOld(file);
  }
  // The backups added were second names of old files now back in their places.
  for (Staged& file : staged_) {
    if (!file.backed_up || result_->mixed) continue;
    RemoveTemp(Parent(file.path), file.backup_name);
    file.backed_up = false;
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
    RemoveTemp(Parent(file.path), file.keep_name);
  }
  file.keep_gone = true;
  result_->kept.push_back(
      {Platform::DisplayPath(file.path), Platform::DisplayPath(Sibling(file.path, kept_as))});
}

// Removes what is left of the staged names: the new files not renamed, and the second names of
// old files (put back already, or replaced for good).
void Committer::RemoveStagedNames() {
  for (Staged& file : staged_) {
    if (file.file != kNoHandle) fs_.Close(file.file);
    file.file = kNoHandle;
    if (!file.temp_gone) RemoveTemp(Parent(file.path), file.temp_name);
    if (!file.keep_name.empty() && !file.keep_gone) RemoveTemp(Parent(file.path), file.keep_name);
  }
}

// Flushes every directory in which an entry was made, renamed or removed, together: once they
// are on the disk, so is the whole run.
void Committer::FlushDirectories() {
  std::vector<FsHandle> handles;
  std::vector<RelativePath> paths;
  for (const auto& [path, dir] : dirs_) {
    if (!dir.dirty || dir.handle == kNoHandle) continue;
    handles.push_back(dir.handle);
    paths.push_back(path);
  }
  const std::vector<FsError> flushed = fs_.FlushAll(handles);
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!flushed[i].ok()) {
      // The files are in place, but whether they reach the disk is not known: said, not hidden.
      Fail(Status::WithReason("cannot flush " + Quoted(Shown(paths[i])) + " to disk",
                              flushed[i].reason()));
    }
  }
}

}  // namespace

InstallDecision DecideInstallSet(FileSystem& fs, FsHandle install_dir, const std::string& shown_dir,
                                 const InstallSet& set) {
  return Committer(fs, install_dir, shown_dir).Decide(set);
}

CommitResult CommitInstallSet(FileSystem& fs, FsHandle install_dir, const std::string& shown_dir,
                              const Platform::Renderer& render,
                              const std::function<void()>& waiting) {
  CommitResult result;
  FsHandle lock = kNoHandle;
  FsError locked = fs.Lock(install_dir, &lock);
  if (locked.kind() == FsError::Kind::kBusy) {
    waiting();
    // Tried again and again rather than waited on, so that the wait has an end.
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(kWriterWaitSeconds);
    while (locked.kind() == FsError::Kind::kBusy && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      locked = fs.Lock(install_dir, &lock);
    }
    if (locked.kind() == FsError::Kind::kBusy) {
      locked = FsError(FsError::Kind::kBusy, "another process has held it for " +
                                                 std::to_string(kWriterWaitSeconds) +
                                                 " seconds; gave up waiting for it");
    }
  }
  if (!locked.ok()) {
    result.failures.push_back(
        Status::WithReason("cannot lock '" + shown_dir + "'", locked.reason()));
    return result;
  }
  // Rendered and decided under the lock, from the installation as this run replaces it: an edit
  // made at any moment before is seen.
  if (std::optional<InstallSet> set = render()) {
    result.decided = true;
    Committer committer(fs, install_dir, shown_dir);
    const InstallDecision decision = committer.Decide(*set);
    result.actions.assign(set->entries.size(), EntryAction::kUnchanged);
    for (const InstallDecision::Failure& failure : decision.failures) {
      result.failures.push_back(failure.status);
    }
    if (decision.failures.empty()) committer.CarryOut(*set, decision, result);
  }
  fs.Unlock(install_dir, lock);
  return result;
}

std::vector<Status> ReplaceFileIn(FileSystem& fs, FsHandle dir, const std::string& name,
                                  const std::string& shown, std::string_view contents) {
  InstallSet set;
  set.AddFile({name}, std::string(contents));
  Committer committer(fs, dir, std::filesystem::path(shown).parent_path().string());
  committer.ReplaceOneFile(name, shown);
  const InstallDecision decision = committer.Decide(set);
  std::vector<Status> failures;
  for (const InstallDecision::Failure& failure : decision.failures) {
    failures.push_back(failure.status);
  }
  if (!failures.empty()) return failures;
  CommitResult result;
  committer.CarryOut(set, decision, result);
  return result.failures;
}
