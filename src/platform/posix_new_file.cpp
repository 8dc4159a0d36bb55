#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

int ReplaceRefusal(const std::string& path) {
  struct stat file;
  if (lstat(path.c_str(), &file) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(file.st_mode)) return EISDIR;
  // In a sticky directory only the owner of the file or of the directory may rename over it, or
  // a user with the capability to override that (root).
  const uid_t user = geteuid();
  if (user == 0 || file.st_uid == user) return 0;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  struct stat directory;
  if (stat(parent.empty() ? "." : parent.c_str(), &directory) != 0) return errno;
  return (directory.st_mode & S_ISVTX) != 0 && directory.st_uid != user ? EPERM : 0;
}
