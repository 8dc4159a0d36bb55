#pragma once

#include <string>

#include "platform/status.h"

/// Reads the whole file at `path` into `contents`, byte for byte. With the C library alone, so
/// one implementation serves every platform. A file of more than `max_size` bytes (a device that
/// never ends, say) is a failure, File too large.
Status ReadWholeFile(const std::string& path, size_t max_size, std::string* contents);
