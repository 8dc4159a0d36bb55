#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/enter_directory.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Status EnterDirectory(const std::string& dir) {
  // Each level from the top; one that exists already is passed over whatever mkdir says of it
  // (a read-only file system reports EROFS even for an existing directory).
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string level = dir.substr(0, end);
    if (!level.empty() && level.back() != '/' && mkdir(level.c_str(), 0777) != 0) {
      const int error_number = errno;
      if (!IsDirectory(level)) {
        return Status::IoError("cannot create directory '" + level + "'", error_number);
      }
    }
    if (end == std::string::npos) break;
  }
  if (chdir(dir.c_str()) != 0)
    return Status::IoError("cannot enter directory '" + dir + "'", errno);
  return Status::Ok();
}
