#pragma once

#include <string>

#include "platform/status.h"

/// The few operating-system services the program needs. Abstract so it can be replaced in
/// tests; the real implementation is PosixPlatform.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Fills `dir` with the absolute path of the current working directory. A path longer than
  /// `max_length` bytes is a failure. On failure `dir` is left empty.
  virtual Status CurrentDir(std::string* dir, size_t max_length) = 0;

  /// Creates one directory level with default permissions. A directory that already exists
  /// is success; anything else at that path, or a missing parent, is a failure.
  virtual Status MakeDir(const std::string& path) = 0;

  /// Replaces the file at `path` with exactly `contents`, atomically: afterwards the file holds
  /// either its old contents or the new ones, never a mix, and no temporary file is left.
  /// An existing file keeps its permission bits; a symbolic link keeps pointing where it did.
  virtual Status WriteFile(const std::string& path, const std::string& contents) = 0;

  /// Joins a directory and a name with the directory separator. An empty `dir` gives `name`
  /// alone, so the path is relative to the current directory.
  static std::string JoinPath(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + '/' + name;
  }
};
