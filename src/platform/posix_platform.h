#pragma once

#include "platform/platform.h"

/// Platform on a POSIX system. Every path of a commit is opened step by step from the handle on
/// the installation directory, without following a symbolic link where something is created or
/// replaced.
class PosixPlatform : public Platform {
 public:
  /// Ignores SIGXFSZ and SIGPIPE for the whole process: a file that outgrows the file-size limit
  /// is then a failed write, reported and cleaned up, and a closed standard output or error
  /// loses the transcript, not the run. Opens /dev/null on a standard descriptor that is closed.
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status OpenInstallDir() override;
  CommitResult Commit(const InstallSet& set, const std::function<void()>& waiting) override;

 private:
  int install_dir_ = -1;
};
