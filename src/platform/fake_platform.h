#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

/// Platform on an imaginary disk, for tests. Files are a map from path to contents and
/// directories a set; every directory asked for and every file written is recorded in order, so
/// tests see the order of operations. A failure with any error number can be set up for a path.
class FakePlatform : public Platform {
 public:
  /// What CurrentDir reports; a path longer than its limit fails as the real query does.
  std::string current_dir = "/agent";
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  std::vector<std::string> dirs_made;      // Every MakeDir path, in order, failed ones too.
  std::vector<std::string> files_written;  // Every WriteFile path, in order, failed ones too.
  std::vector<std::string> operations;     // Both: "mkdir <path>" and "write <path>", in order.

  /// Makes every later MakeDir or WriteFile on `path` fail with `error_number`.
  void Fail(const std::string& path, int error_number) { failures_[path] = error_number; }

  Status CurrentDir(std::string* dir, size_t max_length) override;
  Status MakeDir(const std::string& path) override;
  Status WriteFile(const std::string& path, const std::string& contents) override;

 private:
  std::map<std::string, int> failures_;
};
