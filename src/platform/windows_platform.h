#pragma once

#include <string>

#include "platform/platform.h"

/// Platform on Windows. Paths are UTF-8 inside the program and UTF-16 at the system calls.
///
/// The installation directory is held open from OpenInstallDir on, without leave to delete it,
/// so it cannot be moved or removed while the program runs; so is every directory of the set
/// with something of the set below it, for the length of a commit. Paths below them are
/// therefore stable, and the commit works with absolute paths below the held directory.
class WindowsPlatform : public Platform {
 public:
  WindowsPlatform() = default;
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status OpenInstallDir() override;
  CommitResult Commit(const InstallSet& set, const std::function<void()>& waiting) override;

  /// The name of the process-wide lock of the open installation directory: one for each
  /// directory on a machine, whatever path leads to it.
  std::wstring LockName() const;

 private:
  void* install_dir_ = nullptr;  // HANDLE
  std::wstring install_path_;    // "\\?\C:\..." of the open directory
};
