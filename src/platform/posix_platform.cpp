#include "platform/posix_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Status WriteError(const std::string& path, int error_number) {
  return Status::IoError("cannot write " + Quoted(path), error_number);
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows a chain of symbolic links to the file they finally name, which need not exist yet.
// Replacing that file, not the link, keeps the link pointing where it did.
bool ResolveLinks(const std::string& path, std::string* target, int* error_number) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = current;
      return true;
    }
    std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t length = readlink(current.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
      *error_number = errno;
      return false;
    }
    std::string link(buffer.data(), static_cast<size_t>(length));
    current = !link.empty() && link.front() == '/' ? link : DirName(current) + "/" + link;
  }
  *error_number = ELOOP;
  return false;
}

bool WriteAll(int fd, const std::string& contents, int* error_number) {
  const char* data = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      *error_number = errno;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PosixPlatform::PosixPlatform() { signal(SIGXFSZ, SIG_IGN); }

Status PosixPlatform::CurrentDir(std::string* dir, size_t max_length) {
  dir->clear();
  std::vector<char> buffer(max_length + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) {
    return Status::IoError("_getcwd error", errno);
  }
  *dir = buffer.data();
  return Status::Ok();
}

Status PosixPlatform::MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return Status::Ok();
  int error_number = errno;
  if (error_number == EEXIST) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Status::Ok();
    error_number = ENOTDIR;
  }
  return Status::IoError("cannot create directory " + Quoted(path), error_number);
}

Status PosixPlatform::WriteFile(const std::string& path, const std::string& contents) {
  int error_number = 0;
  std::string target;
  if (!ResolveLinks(path, &target, &error_number)) return WriteError(path, error_number);

  // An existing file keeps its permission bits and, where the user may give it away, its owner
  // (the agent may run as a user of its own); one the user may not write stays as it is, exactly
  // as a plain open for writing would refuse it.
  mode_t mode = NewFileMode();
  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return WriteError(path, EISDIR);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      return WriteError(path, errno);
    }
    mode = existing.st_mode & 07777;
  }

  std::string temp_path = DirName(target) + "/.zarn-setup-XXXXXX";
  std::vector<char> temp_name(temp_path.begin(), temp_path.end());
  temp_name.push_back('\0');
  int fd = mkstemp(temp_name.data());
  if (fd < 0) return WriteError(path, errno);
  temp_path = temp_name.data();

  // Every step is checked; on any failure the temporary file goes and the old file stays.
  auto fail = [&](int failed_errno, bool still_open) {
    if (still_open) close(fd);
    unlink(temp_path.c_str());
    return WriteError(path, failed_errno);
  };
  // Ownership first: changing it clears the set-user and set-group bits.
  if (exists && fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
    return fail(errno, true);
  }
  if (fchmod(fd, mode) != 0) return fail(errno, true);
  if (!WriteAll(fd, contents, &error_number)) return fail(error_number, true);
  if (fsync(fd) != 0) return fail(errno, true);
  if (close(fd) != 0) return fail(errno, false);
  if (rename(temp_path.c_str(), target.c_str()) != 0) return fail(errno, false);

  // The rename itself reaches the disk only with its directory.
  int dir_fd = open(DirName(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return Status::Ok();
}
