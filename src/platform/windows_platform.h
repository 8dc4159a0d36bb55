#pragma once

#include "platform/file_system_platform.h"

/// Platform on Windows: the commit on WindowsFileSystem. Paths are UTF-8 inside the program and
/// UTF-16 at the system calls.
class WindowsPlatform : public FileSystemPlatform {
 public:
  WindowsPlatform();
};
