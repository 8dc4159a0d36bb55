#pragma once

#include <cstdio>
#include <string>

/// Makes the file `path` and opens it for writing, in binary mode; never opens anything that is
/// there already, a link included (not followed): fails with EEXIST in `*error_number` then, as
/// with any other reason of the system's. The C library's fopen has no such mode everywhere.
std::FILE* OpenNewFile(const std::string& path, int* error_number);

/// 0 when a file made beside `path` could be renamed over it as the user who runs the program,
/// so far as can be told before; else the error number the rename would fail with: EISDIR for
/// a directory there, EPERM for another user's file in a sticky directory.
int ReplaceRefusal(const std::string& path);
