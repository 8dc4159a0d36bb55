#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_platform.h"

/// A file system in memory behind the seam, for tests: the real decision and the real commit run
/// on it, as fast as a map. The installation directory is its root; paths name entries below it
/// with "/" on every system. Links are followed only where the seam follows them (Stat with
/// `follow`), and only to entries of the tree. A failure with any error number can be set up for
/// a path: every primitive that names it then fails so.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  /// What CurrentDirPath reports; a path longer than asked for fails as the real query does.
  std::string current_dir = "/agent";
  /// OpenCurrentDir fails with it, when not 0.
  int open_error = 0;
  /// CheckMayWriteIn fails with EACCES: the user may only read.
  bool may_only_read = false;
  /// What TestLock answers (true: held), one a call, before it answers free: another process's
  /// commit holding the lock, or running alongside a reading. Each held answer makes a change.
  std::deque<bool> lock_held;
  /// How often the lock was taken.
  int locks = 0;
  /// What was made and replaced, in order: "mkdir <path>", "write <path>" (a rename over it).
  std::vector<std::string> operations;

  /// Puts a regular file, a directory, a symbolic link or something else (a FIFO) at `path`,
  /// making the directories above it; what stood there goes.
  void PutFile(const std::string& path, const std::string& contents);
  void PutDir(const std::string& path);
  void PutLink(const std::string& path, const std::string& target);
  void PutOther(const std::string& path);
  /// The contents of the regular file at `path`, to read or change in place; it must be there.
  std::string& File(const std::string& path);
  bool Exists(const std::string& path) const;
  /// Removes what stands at `path`, with everything below it.
  void Remove(const std::string& path);
  /// Every regular file, by path; every directory.
  std::map<std::string, std::string> Files() const;
  std::set<std::string> Dirs() const;
  /// Makes every later primitive on `path` fail with `error_number`.
  void Fail(const std::string& path, int error_number) { failures_[path] = error_number; }

  FsError CurrentDirPath(size_t max_length, std::string* path) override;
  FsError OpenCurrentDir(FsHandle* dir) override;
  /// The tree holds the installation alone: no root beyond it can be opened.
  FsError OpenRootDir(const std::string& root, FsHandle* dir) override;
  FsError ReadLink(FsHandle dir, const std::string& name, std::string* target,
                   EntryStat* link) override;
  FsError CheckMayWriteIn(FsHandle dir) override;
  FsError OpenDir(FsHandle parent, const std::string& name, FsHandle* dir) override;
  FsError MakeDir(FsHandle parent, const std::string& name) override;
  FsError Stat(FsHandle dir, const std::string& name, bool follow, EntryStat* stat) override;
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
  bool GivesEntriesAway(FsHandle) override { return false; }
  FsError Rename(FsHandle dir, const std::string& from, const std::string& to) override;
  FsError Link(FsHandle dir, const std::string& from, const std::string& to) override;
  FsError Unlink(FsHandle dir, const std::string& name) override;
  FsError List(FsHandle dir, std::vector<std::string>* names) override;
  FsError Lock(FsHandle dir, FsHandle* lock) override;
  void Unlock(FsHandle dir, FsHandle lock) override;
  LockState TestLock(FsHandle dir) override;
  void HoldSignals(bool) override {}

 private:
  struct Node {
    EntryStat::Type type = EntryStat::Type::kFile;
    std::string contents;                     // A file's bytes.
    std::map<std::string, uint64_t> entries;  // A directory's names.
    std::string target;                       // A link's.
    uint64_t modified = 0;
  };
  struct Opened {
    uint64_t inode;
    std::string path;  // As it was opened by: "" for the root.
  };

  static std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
  }
  // The failure set up for `path`, if any.
  FsError Failure(const std::string& path) const;
  Opened* Of(FsHandle handle);
  // The inode at `path`, following no link; 0 when there is none.
  uint64_t Find(const std::string& path) const;
  uint64_t NewNode(EntryStat::Type type);
  FsHandle Hold(uint64_t inode, std::string path);
  void Touch(uint64_t inode) { nodes_[inode].modified = ++clock_; }
  // Makes the directories above `path` and removes what stands at it; its parent's inode.
  uint64_t MakeRoom(const std::string& path);
  EntryStat StatOf(uint64_t inode) const;

  std::map<uint64_t, Node> nodes_;
  std::map<FsHandle, Opened> handles_;
  std::map<std::string, int> failures_;
  uint64_t next_inode_ = 1;
  FsHandle next_handle_ = 3;
  uint64_t clock_ = 0;
  static constexpr uint64_t kRoot = 1;
};

/// The real platform on a MemoryFileSystem.
class MemoryPlatform : public FileSystemPlatform {
 public:
  MemoryPlatform() : MemoryPlatform(std::make_unique<MemoryFileSystem>()) {}
  MemoryFileSystem& disk() { return *disk_; }

 private:
  explicit MemoryPlatform(std::unique_ptr<MemoryFileSystem> disk)
      : FileSystemPlatform(std::move(disk)), disk_(static_cast<MemoryFileSystem*>(&fs())) {}
  MemoryFileSystem* disk_;
};
