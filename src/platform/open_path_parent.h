#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/status.h"

/// The most symbolic links followed on one path, as the kernel's own limit when it resolves one.
inline constexpr int kMaxLinks = 40;

/// Why a link on a path is not followed: only root's and the user's own links are (see below).
inline constexpr char kLinkOfAnother[] =
    "Is a symbolic link owned by another user, which is not followed";

/// The directory that holds the last component of a path, opened, and that component.
struct OpenedParent {
  Status status;
  /// Open on success; the caller closes it.
  FsHandle dir = kNoHandle;
  /// The last component as it stands in `dir`: never a link that was followed, but what it led
  /// to; missing, a file, or anything else.
  std::string name;
};

/// Opens the directory of the file `path` (absolute, or from the current directory) one
/// component at a time with the primitives of `fs`, as EnterDirectory enters a directory: a
/// symbolic link on the way, the last component included, is followed only when it belongs to
/// root or to the user who runs the program (at most 40 links in all); a link of anyone else's
/// could lead the run to any file its owner chose. A failure on the way is said as "cannot enter
/// directory '<the path as far as it was taken>'".
OpenedParent OpenPathParent(FileSystem& fs, const std::string& path);
