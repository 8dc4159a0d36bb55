#pragma once

#include "platform/platform.h"

/// Platform on Windows for the file-by-file interface, until WindowsPlatform's whole-set commit
/// takes its place.
class InterimWindowsPlatform : public Platform {
 public:
  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status MakeDir(const std::string& path) override;
  Status WriteFile(const std::string& path, const std::string& contents) override;
};
