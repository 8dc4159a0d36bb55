#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/install_set.h"
#include "platform/status.h"

/// What a commit did.
struct CommitResult {
  /// Every failure, in the order of the set; empty when the whole set is in place. When there is
  /// any, no file of the set was replaced.
  std::vector<Status> failures;
  /// The backups kept, as DisplayPath names them ("zarnagent.cfg.bak").
  std::vector<std::string> backups;
};

/// The few operating-system services the program needs. Abstract so it can be replaced in
/// tests; the real implementations are PosixPlatform and WindowsPlatform.
class Platform {
 public:
  /// The directory separator of paths the program builds and shows.
  static const char kSeparator;

  virtual ~Platform() = default;

  /// Fills `dir` with the absolute path of the current working directory. A path longer than
  /// `max_length` bytes is a failure. On failure `dir` is left empty.
  virtual Status CurrentDir(std::string* dir, size_t max_length) = 0;

  /// Opens the installation directory (the current directory) once; every later operation is
  /// made relative to it, so a directory moved during the interview stays whole. Fails, with the
  /// system's reason, when it cannot be opened or the user may not write in it.
  virtual Status OpenInstallDir() = 0;

  /// Applies `set` below the installation directory as one change, under an exclusive lock on
  /// the directory (`waiting` is called once when another run holds it, before waiting for it):
  /// makes the directories, stages every file beside its target, then replaces them all, or none
  /// when anything failed. Follows no symbolic link at a path it creates or replaces or creates
  /// something in. A file whose bytes would not change is left alone. Needs OpenInstallDir first.
  virtual CommitResult Commit(const InstallSet& set, const std::function<void()>& waiting) = 0;

  /// `path` below the installation directory, joined with kSeparator, as messages show it.
  static std::string DisplayPath(const RelativePath& path) {
    std::string text;
    for (const std::string& component : path) {
      if (!text.empty()) text += kSeparator;
      text += component;
    }
    return text;
  }
};
