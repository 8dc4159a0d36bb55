#pragma once

#include "platform/file_system_platform.h"

/// Platform on a POSIX system: the commit on PosixFileSystem.
class PosixPlatform : public FileSystemPlatform {
 public:
  /// Ignores SIGXFSZ and SIGPIPE for the whole process: a file that outgrows the file-size limit
  /// is then a failed write, reported and cleaned up, and a closed standard output or error
  /// loses the transcript, not the run. Opens /dev/null on a standard descriptor that is closed.
  PosixPlatform();
};
