#pragma once

#include "platform/platform.h"

/// Platform on a POSIX system.
class PosixPlatform : public Platform {
 public:
  /// Ignores SIGXFSZ for the whole process: a file that outgrows the file-size limit is then a
  /// failed write, reported and cleaned up, instead of a killed process that leaves its
  /// temporary file behind.
  PosixPlatform();

  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status MakeDir(const std::string& path) override;
  Status WriteFile(const std::string& path, const std::string& contents) override;
};
