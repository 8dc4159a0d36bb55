#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// An open directory or file of a FileSystem: a descriptor, or a Windows handle.
using FsHandle = std::intptr_t;
inline constexpr FsHandle kNoHandle = -1;

/// What a primitive reports: success, or a kind the commit acts on and the system's words.
class FsError {
 public:
  enum class Kind {
    kNone,
    kExists,        // The name is taken.
    kMissing,       // No such file or directory.
    kBusy,          // The lock is held by another process.
    kNotPermitted,  // The user may not do that (give a file away, say).
    kOther,
  };

  FsError() = default;
  FsError(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

  bool ok() const { return kind_ == Kind::kNone; }
  Kind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }

 private:
  Kind kind_ = Kind::kNone;
  std::string reason_;
};

/// What stands at a name, the name itself: a link is a link.
struct EntryStat {
  enum class Type { kMissing, kDirectory, kFile, kLink, kOther };

  Type type = Type::kMissing;
  uint64_t size = 0;
  /// Which file it is: two names with the same identity are links of one file.
  uint64_t device = 0;
  uint64_t inode = 0;
  /// Owned by the user who runs the program.
  bool mine = false;
  /// Who owns it, as the system numbers its users; 0 where it has no such number (Windows).
  uint64_t owner = 0;
  /// Users other than its owner may write it.
  bool others_may_write = false;
  /// Users other than its owner may read it: on Windows, an entry of its access list lets
  /// Everyone, Users or Authenticated Users read it.
  bool others_may_read = false;
  /// When it last changed, in the system's finest units; a directory's changes whenever an
  /// entry is made, removed or renamed in it.
  uint64_t modified = 0;

  bool SameFile(const EntryStat& other) const {
    return type != Type::kMissing && device == other.device && inode == other.inode;
  }
};

/// What a reader can tell of the lock of this program on a directory: none there or none held,
/// held by a process, or a lock file there that this user may not test.
enum class LockState { kFree, kHeld, kUntold };

/// The file-system primitives that the commit is built on, each relative to an open directory.
/// Abstract so that the commit is written once for every system and so that tests can make any
/// primitive fail; the real implementations are PosixFileSystem and WindowsFileSystem.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// The absolute path of the current directory; longer than `max_length` bytes is a failure.
  virtual FsError CurrentDirPath(size_t max_length, std::string* path) = 0;
  /// Opens the current directory, held for as long as the handle is open.
  virtual FsError OpenCurrentDir(FsHandle* dir) = 0;
  /// Opens the root directory `root` that an absolute path starts at: "/", or "C:\\" on Windows.
  virtual FsError OpenRootDir(const std::string& root, FsHandle* dir) = 0;
  /// Fails when the user may not make entries in the open directory `dir`.
  virtual FsError CheckMayWriteIn(FsHandle dir) = 0;

  /// Opens the directory `name` in `parent`; a link there is not followed but fails.
  virtual FsError OpenDir(FsHandle parent, const std::string& name, FsHandle* dir) = 0;
  /// Opens the directory `name` in `parent` only to go through it, to names below it: the user
  /// need only be allowed to search it, not to read it. A link there is not followed but fails.
  /// The handle serves Stat, OpenFile, OpenDir, PassDir and ReadLink, and nothing else.
  virtual FsError PassDir(FsHandle parent, const std::string& name, FsHandle* dir) {
    return OpenDir(parent, name, dir);
  }
  /// Makes the directory `name`, at most 755 and narrowed by the umask; kExists when the name
  /// is taken, by anything.
  virtual FsError MakeDir(FsHandle parent, const std::string& name) = 0;
  /// What stands at `name` (`follow`: what a link there leads to); kMissing is a success.
  virtual FsError Stat(FsHandle dir, const std::string& name, bool follow, EntryStat* stat) = 0;
  /// What the symbolic link `name` in `dir` leads to, as written in it, and the link itself as
  /// Stat gives it: both of one link, however fast the name is swapped. Fails for anything but a
  /// link.
  virtual FsError ReadLink(FsHandle dir, const std::string& name, std::string* target,
                           EntryStat* link) = 0;
  /// What the open `handle` is.
  virtual FsError StatOpen(FsHandle handle, EntryStat* stat) = 0;
  /// Fails when the user may not write the file `name` or replace it by a rename.
  virtual FsError CheckMayReplace(FsHandle dir, const std::string& name) = 0;
  /// Opens the file `name` for reading; a link there is not followed but fails, and a FIFO does
  /// not block.
  virtual FsError OpenFile(FsHandle dir, const std::string& name, FsHandle* file) = 0;
  /// Reads from the start of `file` until its end or `max_size` bytes.
  virtual FsError Read(FsHandle file, size_t max_size, std::string* contents) = 0;
  /// Makes the new file `name` for writing, failing with kExists when the name is taken.
  /// `shared`: readable by all (644 narrowed by the umask), else by its owner alone until
  /// CopyMetadata gives it the metadata of the file it is to replace.
  virtual FsError MakeFile(FsHandle dir, const std::string& name, bool shared, FsHandle* file) = 0;
  virtual FsError Write(FsHandle file, std::string_view bytes) = 0;
  /// Flushes an open file or directory to the disk.
  virtual FsError Flush(FsHandle handle) = 0;
  /// Flushes every handle, the requests issued together so that the file system can commit them
  /// in one go; one result for each handle, in order.
  virtual std::vector<FsError> FlushAll(const std::vector<FsHandle>& handles) = 0;
  /// Closes a handle; fails when writes to a file were lost.
  virtual FsError Close(FsHandle handle) = 0;
  /// Gives the file `to` the owner, permissions and attributes of the file `from`, as far as the
  /// user may set them.
  virtual FsError CopyMetadata(FsHandle from, FsHandle to) = 0;
  /// Gives the new entry open as `handle` (a file or a directory, never a name that could have
  /// been swapped since it was made) the owner and group of the directory `model`, as far as the
  /// user may set them.
  virtual FsError SetOwner(FsHandle model, FsHandle handle) = 0;
  /// Whether SetOwner gives entries made in the directory `model` to another user: the user
  /// runs as an administrator (root) in a directory someone else owns.
  virtual bool GivesEntriesAway(FsHandle model) = 0;
  /// Renames `from` to `to` in `dir`, replacing what `to` names.
  virtual FsError Rename(FsHandle dir, const std::string& from, const std::string& to) = 0;
  /// Adds the name `to` for the file `from` in `dir`; kExists when `to` is taken.
  virtual FsError Link(FsHandle dir, const std::string& from, const std::string& to) = 0;
  virtual FsError Unlink(FsHandle dir, const std::string& name) = 0;
  /// Every name in the open directory `dir` but "." and "..".
  virtual FsError List(FsHandle dir, std::vector<std::string>* names) = 0;
  /// Takes the lock of this program on the directory `dir`, one that only a user who may write
  /// in it can take, without waiting; kBusy when another process holds it.
  virtual FsError Lock(FsHandle dir, FsHandle* lock) = 0;
  /// Releases a lock that Lock took, leaving nothing of it behind.
  virtual void Unlock(FsHandle dir, FsHandle lock) = 0;
  /// Whether another process holds the lock of this program on `dir`, told without taking it,
  /// without making anything and without ever making a Lock wait.
  virtual LockState TestLock(FsHandle dir) = 0;
  /// Holds, or lets through again, every signal or console event that would end the process.
  virtual void HoldSignals(bool hold) = 0;
};

/// Calls `flush` for every handle, each on a thread of its own, and waits for them all: the
/// requests reach the file system together. For the FlushAll of a real FileSystem.
std::vector<FsError> FlushConcurrently(const std::vector<FsHandle>& handles,
                                       const std::function<FsError(FsHandle)>& flush);

/// The primitives of the system the program is built for: PosixFileSystem or WindowsFileSystem.
std::unique_ptr<FileSystem> NewSystemFileSystem();
