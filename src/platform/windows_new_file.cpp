/*
 * Creates a file only where nothing exists at the path, returning a binary stream or the errno. It
 * also tells whether a path is itself a directory.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/new_file.h"

std::FILE* OpenNewFile(const std::string& path, int* error_number) {
  // _O_EXCL fails on anything at the name, a link (reparse point) too.
  const int fd =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *error_number = errno;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    *error_number = errno;
    _close(fd);
  }
  return file;
}

int ReplaceRefusal(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a directory, or a path that cannot be
  // examined, gives 0.
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error)) ? EISDIR : 0;
}
