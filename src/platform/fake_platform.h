#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

/// Platform on an imaginary disk, for tests. Files are a map from path to contents and
/// directories a set, both keyed by DisplayPath; every directory and file of a commit is recorded
/// in order, so tests see the order of operations. A failure with any error number can be set up
/// for a path. Like the real one, a commit with any failure replaces no file.
class FakePlatform : public Platform {
 public:
  /// What CurrentDir reports; a path longer than its limit fails as the real query does.
  std::string current_dir = "/agent";
  /// What OpenInstallDir fails with, when not 0; OpenInstallDirToRead too, unless only
  /// writing is refused.
  int open_error = 0;
  bool may_only_read = false;
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  /// Every directory and file of every commit, failed ones too: "mkdir <path>", "write <path>".
  std::vector<std::string> operations;
  int commits = 0;

  /// Makes every later directory or file at `path` fail with `error_number`.
  void Fail(const std::string& path, int error_number) { failures_[path] = error_number; }

  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status OpenInstallDir() override;
  Status OpenInstallDirToRead() override;
  /// Renders, decides as Decide does, and applies the decision when it holds no failure.
  CommitResult Commit(const Renderer& render, const std::function<void()>& waiting) override;
  InstallDecision Decide(const InstallSet& set) override;
  FileReading ReadInstallFile(const RelativePath& path, size_t max_size) override;
  EntryInfo InspectInstallEntry(const RelativePath& path) override;
  /// None: the imaginary disk has no leftovers, unless a test puts them in `leftovers`.
  std::vector<std::string> ListLeftovers(const RelativePath& dir) override;

  /// What AwaitSteadyInstall gives: the number of commits.
  std::optional<uint64_t> AwaitSteadyInstall(const std::function<void()>& waiting) override;
  /// True for the first `readings_changed` calls, as when a commit ran alongside each of those
  /// readings; then whether the number of commits differs from `stamp`.
  bool InstallChangedSince(uint64_t stamp) override;
  /// AwaitSteadyInstall calls `waiting` once, as when a commit held the lock at first.
  bool lock_held = false;
  int readings_changed = 0;

  /// From `files`, under the path as given; a failure set up for the path fails it.
  FileReading ReadGivenFile(const std::string& path, size_t max_size) override;
  /// Saves go to `files` under the path given to OpenSaveFile, which fails (as later saves do)
  /// when a failure is set up for that path.
  Status OpenSaveFile(const std::string& path) override;
  /// Whether the path given to OpenSaveFile is DisplayPath(path).
  bool SaveFileIs(const RelativePath& path) override;
  std::vector<Status> SaveFile(std::string_view contents) override;
  std::string save_path;

  /// ListLeftovers's answer, by DisplayPath of the directory.
  std::map<std::string, std::vector<std::string>> leftovers;

 private:
  std::map<std::string, int> failures_;
};
