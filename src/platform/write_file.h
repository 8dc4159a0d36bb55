#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

/// Fails, with the system's reason, when no file can be made in the directory that `path` is
/// in (tried with a temporary file beside it, removed at once), or when what stands at `path`
/// could not be replaced by one (a directory, another user's file in a sticky directory).
Status CheckMayWriteBeside(const std::string& path);

/// Replaces the file at `path` with `contents` as one change: written in full to a temporary
/// file beside it, then renamed over it, so that a reader sees the old file or the new one and
/// never a part. The temporary file is removed on any failure. With the C and C++ libraries
/// alone, so one implementation serves every platform.
Status ReplaceWholeFile(const std::string& path, std::string_view contents);

/// Whether `path` names the file that `other` names, or would once it is made: the same name in
/// the same directory (however each path reaches it), or another name of that file there. Both
/// are taken from the current directory.
bool NamesSameFile(const std::string& path, const std::string& other);
