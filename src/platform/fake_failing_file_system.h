#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform.h"

/// The primitives of a real FileSystem, any of which can be made to fail at its Nth call, for
/// tests: the commit's every failure path runs as any user. Counts every call of each primitive
/// by name ("Rename", "Flush", ...), failed ones too.
class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(std::unique_ptr<FileSystem> real) : real_(std::move(real)) {}

  /// Makes the `nth` call (counted from 1) of `primitive` fail with Input/output error, without
  /// doing anything (a failed Close still closes).
  void FailAt(const std::string& primitive, int nth) { faults_.emplace_back(primitive, nth); }

  /// Runs `action` just before the `nth` call (counted from 1) of `primitive`, as another process
  /// acting at that moment would: pauses a run at a point of its own, without a sleep.
  void Before(const std::string& primitive, int nth, std::function<void()> action) {
    actions_.emplace_back(std::make_pair(primitive, nth), std::move(action));
  }

  std::map<std::string, int> calls;

  /// Names whose Stat reports them owned by another user, that user's number: the owners of a
  /// machine shared with other accounts, played by a test that runs as one user.
  std::map<std::string, uint64_t> owners;
  /// What StatOpen of the current directory reports as its owner, another user's.
  std::optional<uint64_t> current_dir_owner;
  /// What GivesEntriesAway answers, as for an administrator in another's directory.
  std::optional<bool> gives_entries_away;
  /// TestLock cannot tell while a lock file is there, as for a user who may not open it.
  bool lock_untestable = false;

  FsError CurrentDirPath(size_t max_length, std::string* path) override;
  FsError OpenCurrentDir(FsHandle* dir) override;
  FsError OpenRootDir(const std::string& root, FsHandle* dir) override;
  FsError CheckMayWriteIn(FsHandle dir) override;
  FsError OpenDir(FsHandle parent, const std::string& name, FsHandle* dir) override;
  FsError PassDir(FsHandle parent, const std::string& name, FsHandle* dir) override;
  FsError MakeDir(FsHandle parent, const std::string& name) override;
  FsError Stat(FsHandle dir, const std::string& name, bool follow, EntryStat* stat) override;
  FsError ReadLink(FsHandle dir, const std::string& name, std::string* target,
                   EntryStat* link) override;
  FsError StatOpen(FsHandle handle, EntryStat* stat) override;
  FsError CheckMayReplace(FsHandle dir, const std::string& name) override;
  FsError OpenFile(FsHandle dir, const std::string& name, FsHandle* file) override;
  FsError Read(FsHandle file, size_t max_size, std::string* contents) override;
  FsError MakeFile(FsHandle dir, const std::string& name, bool shared, FsHandle* file) override;
  FsError Write(FsHandle file, std::string_view bytes) override;
  FsError Flush(FsHandle handle) override;
  std::vector<FsError> FlushAll(const std::vector<FsHandle>& handles) override;
  FsError Close(FsHandle handle) override;
  FsError CopyMetadata(FsHandle from, FsHandle to) override;
  FsError SetOwner(FsHandle model, FsHandle handle) override;
  bool GivesEntriesAway(FsHandle model) override;
  FsError Rename(FsHandle dir, const std::string& from, const std::string& to) override;
  FsError Link(FsHandle dir, const std::string& from, const std::string& to) override;
  FsError Unlink(FsHandle dir, const std::string& name) override;
  FsError List(FsHandle dir, std::vector<std::string>* names) override;
  FsError Lock(FsHandle dir, FsHandle* lock) override;
  void Unlock(FsHandle dir, FsHandle lock) override { real_->Unlock(dir, lock); }
  LockState TestLock(FsHandle dir) override {
    if (!lock_untestable) return real_->TestLock(dir);
    EntryStat lock;
    const bool there = real_->Stat(dir, kLockFileName, false, &lock).ok() &&
                       lock.type != EntryStat::Type::kMissing;
    return there ? LockState::kUntold : LockState::kFree;
  }
  void HoldSignals(bool hold) override { real_->HoldSignals(hold); }

 private:
  // Counts the call; whether it is one to fail.
  bool Fails(const std::string& primitive);

  std::vector<std::pair<std::string, int>> faults_;
  std::vector<std::pair<std::pair<std::string, int>, std::function<void()>>> actions_;
  FsHandle current_dir_ = kNoHandle;
  std::unique_ptr<FileSystem> real_;
};
