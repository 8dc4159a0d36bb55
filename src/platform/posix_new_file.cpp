#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/new_file.h"

std::FILE* OpenNewFile(const std::string& path, int* error_number) {
  // O_EXCL fails on a link at the name, wherever it leads.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error_number = errno;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error_number = errno;
    close(fd);
  }
  return file;
}
