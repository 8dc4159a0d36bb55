#pragma once

#include "platform/platform.h"

/// Platform on a POSIX system.
class PosixPlatform : public Platform {
 public:
  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status MakeDir(const std::string& path) override;
  Status WriteFile(const std::string& path, const std::string& contents) override;
};
