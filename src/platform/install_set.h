#pragma once

#include <string>
#include <vector>

/// A path below the installation directory, one component an element: {"workorder", "test1.wo"}.
/// Components never hold a directory separator.
using RelativePath = std::vector<std::string>;

/// One file of the installation with its exact bytes.
struct InstallFile {
  RelativePath path;
  std::string contents;
  /// When the file being replaced holds other bytes, keep it as "<name>.bak" (one generation):
  /// the operator may have edited it.
  bool keep_backup = false;
};

/// Everything one run makes below the installation directory, rendered from the answers before
/// anything touches the disk: the directories in order of creation, parents first, and the files
/// in order of writing. A directory with something of the set below it must be a real directory;
/// one with nothing below it only needs to exist.
struct InstallSet {
  std::vector<RelativePath> dirs;
  std::vector<InstallFile> files;
};
