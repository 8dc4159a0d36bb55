/*
 * Declares the POSIX implementation of the FileSystem interface. PosixPlatform constructs one and
 * passes it to FileSystemPlatform, which performs each commit, read-back and lock test through
 * these overrides. Results come back as FsError values. Lock and Unlock are paired on the same
 * directory handle.
 */
#pragma once

#include <signal.h>
#include <unistd.h>

#include "platform/file_system.h"

/// The primitives on a POSIX system: handles are descriptors, every name is opened relative to
/// one, and no link is followed where something is created, replaced or opened.
class PosixFileSystem : public FileSystem {
 public:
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
  // A user who may only read the directory cannot take the lock, so cannot hold a run back. The
  // attempt fails with "Permission denied", whether that user locks the directory itself or the
  // lock file.
  FsError Lock(FsHandle dir, FsHandle* lock) override;
  void Unlock(FsHandle dir, FsHandle lock) override;
  // A lock file that exists but that nobody holds reads as free, not as a run in progress. A lock
  // file that is held reads as held. A lock file the caller may not open reads as untold.
  LockState TestLock(FsHandle dir) override;
  void HoldSignals(bool hold) override;

 private:
  // Whom the process acts as, taken once: the program never changes it.
  const uid_t user_ = geteuid();
  const gid_t group_ = getegid();
  sigset_t previous_mask_;
};
