#include "platform/posix_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_file_system.h"
#include "platform/system_platform.h"

PosixPlatform::PosixPlatform() : FileSystemPlatform(std::make_unique<PosixFileSystem>()) {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // A standard descriptor closed by whoever started us would be taken by the next file opened,
  // and the installation directory read as standard input; it reads as empty instead.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) close(null_fd);  // Took a lower one: nothing to mend.
    }
  }
}

std::unique_ptr<Platform> NewSystemPlatform() { return std::make_unique<PosixPlatform>(); }
