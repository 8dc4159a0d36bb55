#pragma once

#include <memory>

#include "platform/file_system.h"
#include "platform/platform.h"

/// Platform built on the primitives of a FileSystem: everything but the primitives is written
/// once, here and in CommitInstallSet, for every system.
class FileSystemPlatform : public Platform {
 public:
  explicit FileSystemPlatform(std::unique_ptr<FileSystem> fs) : fs_(std::move(fs)) {}
  ~FileSystemPlatform() override;
  FileSystemPlatform(const FileSystemPlatform&) = delete;
  FileSystemPlatform& operator=(const FileSystemPlatform&) = delete;

  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status OpenInstallDir() override;
  Status OpenInstallDirToRead() override;
  CommitResult Commit(const Renderer& render, const std::function<void()>& waiting) override;
  InstallDecision Decide(const InstallSet& set) override;
  FileReading ReadInstallFile(const RelativePath& path, size_t max_size) override;
  EntryInfo InspectInstallEntry(const RelativePath& path) override;
  std::vector<std::string> ListLeftovers(const RelativePath& dir) override;
  std::optional<uint64_t> AwaitSteadyInstall(const std::function<void()>& waiting) override;
  bool InstallChangedSince(uint64_t stamp) override;
  bool RunMayBeInProgress() override;
  FileReading ReadGivenFile(const std::string& path, size_t max_size) override;
  Status OpenSaveFile(const std::string& path) override;
  bool SaveFileIs(const RelativePath& path) override;
  std::vector<Status> SaveFile(std::string_view contents) override;

 protected:
  FileSystem& fs() { return *fs_; }

 private:
  // Opens the directories of `path` but its last component, from the installation directory,
  // following no link; `parent` is the last, to be closed by the caller unless it is the
  // installation directory. What stands in the way is in `blocking` (kMissing: a component is
  // missing).
  FsError OpenParent(const RelativePath& path, FsHandle* parent, EntryStat* blocking);
  void CloseParent(FsHandle parent);
  uint64_t InstallStamp();
  // Opens the current directory as the installation directory and notes its path for messages.
  FsError OpenCurrent();

  std::unique_ptr<FileSystem> fs_;
  FsHandle install_dir_ = kNoHandle;
  // The installation directory as messages name it: its path, or "." when it cannot be had.
  std::string shown_dir_ = ".";
  // What OpenSaveFile found: the directory, the name in it, and the path as messages give it.
  FsHandle save_dir_ = kNoHandle;
  std::string save_name_;
  std::string save_shown_;
};
