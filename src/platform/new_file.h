#pragma once

#include <cstdio>
#include <string>

/// Makes the file `path` and opens it for writing, in binary mode; never opens anything that is
/// there already, a link included (not followed): fails with EEXIST in `*error_number` then, as
/// with any other reason of the system's. The C library's fopen has no such mode everywhere.
std::FILE* OpenNewFile(const std::string& path, int* error_number);
