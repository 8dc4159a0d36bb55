#pragma once

#include <string>

#include "platform/status.h"

/// Reads the whole file at `path` into `contents`, byte for byte. With the C library alone, so
/// one implementation serves every platform.
Status ReadWholeFile(const std::string& path, std::string* contents);
