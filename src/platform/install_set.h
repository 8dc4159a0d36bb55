#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// A path below the installation directory, one component an element: {"workorder", "test1.wo"}.
/// Components never hold a directory separator.
using RelativePath = std::vector<std::string>;

/// One directory or file of the installation; a file with its exact bytes.
struct InstallEntry {
  enum class Kind { kDirectory, kFile };

  Kind kind = Kind::kFile;
  RelativePath path;
  std::string contents;
  /// When the file being replaced holds an edit of the operator's, keep it under the first of
  /// "<name>.bak", "<name>.bak.1", "<name>.bak.2", ... that is free or already holds those bytes:
  /// no backup is ever overwritten.
  bool keep_backup = false;
  /// With keep_backup: the bytes that hold no edit, those this program wrote for the answers the
  /// installation was made with; any others are an edit. Nothing: any bytes but `contents` are.
  std::optional<std::string> unedited;
};

/// Everything one run makes below the installation directory, rendered from the answers before
/// anything touches the disk, in the order it is made: a directory comes before everything below
/// it. A directory with something of the set below it must be a real directory; one with nothing
/// below it only needs to exist.
struct InstallSet {
  std::vector<InstallEntry> entries;

  void AddDirectory(RelativePath path) {
    entries.push_back({InstallEntry::Kind::kDirectory, std::move(path), {}, false, std::nullopt});
  }
  void AddFile(RelativePath path, std::string contents, bool keep_backup = false) {
    entries.push_back({InstallEntry::Kind::kFile, std::move(path), std::move(contents), keep_backup,
                       std::nullopt});
  }

  /// The directories the set's files are staged in: where a run killed outright leaves its
  /// temporary files.
  std::set<RelativePath> StagingDirs() const {
    std::set<RelativePath> dirs;
    for (const InstallEntry& entry : entries) {
      if (entry.kind == InstallEntry::Kind::kFile)
        dirs.emplace(entry.path.begin(), entry.path.end() - 1);
    }
    return dirs;
  }

  /// Whether anything of the set lies below `dir`: then `dir` must be a real directory, not a
  /// link to one.
  bool HoldsEntriesBelow(const RelativePath& dir) const {
    for (const InstallEntry& entry : entries) {
      if (entry.path.size() > dir.size() &&
          std::equal(dir.begin(), dir.end(), entry.path.begin())) {
        return true;
      }
    }
    return false;
  }
};
