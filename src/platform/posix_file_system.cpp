#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

int Fd(FsHandle handle) { return static_cast<int>(handle); }

// The only place a POSIX error number becomes an FsError.
FsError Error(int error_number) {
  FsError::Kind kind = FsError::Kind::kOther;
  switch (error_number) {
    case EEXIST:
      kind = FsError::Kind::kExists;
      break;
    case ENOENT:
      kind = FsError::Kind::kMissing;
      break;
    case EPERM:
      kind = FsError::Kind::kNotPermitted;
      break;
    default:
      break;
  }
  return FsError(kind, std::strerror(error_number));
}

FsError Result(int returned) { return returned < 0 ? Error(errno) : FsError(); }

EntryStat FromStat(const struct stat& info, uid_t user) {
  EntryStat stat;
  if (S_ISDIR(info.st_mode)) {
    stat.type = EntryStat::Type::kDirectory;
  } else if (S_ISREG(info.st_mode)) {
    stat.type = EntryStat::Type::kFile;
  } else if (S_ISLNK(info.st_mode)) {
    stat.type = EntryStat::Type::kLink;
  } else {
    stat.type = EntryStat::Type::kOther;
  }
  stat.size = static_cast<uint64_t>(info.st_size);
  stat.device = static_cast<uint64_t>(info.st_dev);
  stat.inode = static_cast<uint64_t>(info.st_ino);
  stat.mine = info.st_uid == user;
  stat.owner = info.st_uid;
  stat.others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  stat.others_may_read = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
  stat.modified = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                  static_cast<uint64_t>(info.st_mtim.tv_nsec);
  return stat;
}

// Owner and group; where the user may not give the file away (EPERM) or cannot name the owner
// in this user namespace (EINVAL), the group alone when it is one of theirs; else as it is.
FsError Chown(int fd, uid_t user, gid_t group) {
  auto change = [&](uid_t u, gid_t g) { return fchown(fd, u, g); };
  if (change(user, group) == 0) return FsError();
  if (errno != EPERM && errno != EINVAL) return Error(errno);
  if (change(static_cast<uid_t>(-1), group) == 0) return FsError();
  if (errno != EPERM && errno != EINVAL) return Error(errno);
  return FsError();
}

// Extended attributes, ACLs among them, of `from` onto `to`, where the file system has them and
// the user may set them.
void CopyExtendedAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<size_t>(size), '\0');
  size = flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<size_t>(size));
  for (size_t start = 0; start < names.size();) {
    const char* name = names.c_str() + start;
    start += std::strlen(name) + 1;
    ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<size_t>(length), '\0');
    length = fgetxattr(from, name, value.data(), value.size());
    if (length < 0) continue;
    fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0);
  }
}

}  // namespace

std::unique_ptr<FileSystem> NewSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }

FsError PosixFileSystem::CurrentDirPath(size_t max_length, std::string* path) {
  std::vector<char> buffer(max_length + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return Error(errno);
  *path = buffer.data();
  return FsError();
}

FsError PosixFileSystem::OpenCurrentDir(FsHandle* dir) {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *dir = fd < 0 ? kNoHandle : fd;
  return Result(fd);
}

FsError PosixFileSystem::OpenRootDir(const std::string& root, FsHandle* dir) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *dir = fd < 0 ? kNoHandle : fd;
  return Result(fd);
}

FsError PosixFileSystem::ReadLink(FsHandle dir, const std::string& name, std::string* target,
                                  EntryStat* link) {
  // Read through a descriptor of the link itself, so that its owner and its target are one's.
  int fd = openat(Fd(dir), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error(errno);
  struct stat info;
  FsError error = Result(fstat(fd, &info));
  if (error.ok() && !S_ISLNK(info.st_mode)) error = Error(EINVAL);
  if (error.ok()) {
    *link = FromStat(info, user_);
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(fd, "", buffer, sizeof buffer);
    if (length < 0) {
      error = Error(errno);
    } else if (static_cast<size_t>(length) == sizeof buffer) {
      error = Error(ENAMETOOLONG);
    } else {
      target->assign(buffer, static_cast<size_t>(length));
    }
  }
  close(fd);
  return error;
}

FsError PosixFileSystem::CheckMayWriteIn(FsHandle dir) {
  return Result(faccessat(Fd(dir), ".", W_OK | X_OK, AT_EACCESS));
}

FsError PosixFileSystem::OpenDir(FsHandle parent, const std::string& name, FsHandle* dir) {
  int fd = openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  *dir = fd < 0 ? kNoHandle : fd;
  return Result(fd);
}

FsError PosixFileSystem::PassDir(FsHandle parent, const std::string& name, FsHandle* dir) {
  int fd = openat(Fd(parent), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  *dir = fd < 0 ? kNoHandle : fd;
  return Result(fd);
}

FsError PosixFileSystem::MakeDir(FsHandle parent, const std::string& name) {
  // Never writable by others, whatever the umask: the agent reads commands from these.
  return Result(mkdirat(Fd(parent), name.c_str(), 0755));
}

FsError PosixFileSystem::Stat(FsHandle dir, const std::string& name, bool follow, EntryStat* stat) {
  struct stat info;
  if (fstatat(Fd(dir), name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Error(errno);
    *stat = EntryStat();
    return FsError();
  }
  *stat = FromStat(info, user_);
  return FsError();
}

FsError PosixFileSystem::StatOpen(FsHandle handle, EntryStat* stat) {
  struct stat info;
  if (fstat(Fd(handle), &info) != 0) return Error(errno);
  *stat = FromStat(info, user_);
  return FsError();
}

FsError PosixFileSystem::CheckMayReplace(FsHandle dir, const std::string& name) {
  if (faccessat(Fd(dir), name.c_str(), W_OK, AT_EACCESS) != 0) return Error(errno);
  // In a sticky directory only the owner of the file or of the directory may rename over it, or
  // a user with the capability to override that (root).
  struct stat directory, file;
  if (fstat(Fd(dir), &directory) != 0) return Error(errno);
  if ((directory.st_mode & S_ISVTX) == 0 || user_ == 0 || directory.st_uid == user_) {
    return FsError();
  }
  if (fstatat(Fd(dir), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return Error(errno);
  return file.st_uid == user_ ? FsError() : Error(EPERM);
}

FsError PosixFileSystem::OpenFile(FsHandle dir, const std::string& name, FsHandle* file) {
  int fd = openat(Fd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  *file = fd < 0 ? kNoHandle : fd;
  return Result(fd);
}

FsError PosixFileSystem::Read(FsHandle file, size_t max_size, std::string* contents) {
  contents->clear();
  // In pieces: `max_size` may be far more than the file holds.
  char buffer[65536];
  while (contents->size() < max_size) {
    const size_t wanted = std::min(sizeof buffer, max_size - contents->size());
    ssize_t n = pread(Fd(file), buffer, wanted, static_cast<off_t>(contents->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      contents->clear();
      return Error(errno);
    }
    if (n == 0) break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  return FsError();
}

FsError PosixFileSystem::MakeFile(FsHandle dir, const std::string& name, bool shared,
                                  FsHandle* file) {
  int fd = openat(Fd(dir), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  shared ? 0644 : 0600);
  *file = fd < 0 ? kNoHandle : fd;
  return Result(fd);
}

FsError PosixFileSystem::Write(FsHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(Fd(file), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return FsError();
}

FsError PosixFileSystem::Flush(FsHandle handle) { return Result(fsync(Fd(handle))); }

std::vector<FsError> PosixFileSystem::FlushAll(const std::vector<FsHandle>& handles) {
  return FlushConcurrently(handles, [this](FsHandle handle) { return Flush(handle); });
}

FsError PosixFileSystem::Close(FsHandle handle) { return Result(close(Fd(handle))); }

FsError PosixFileSystem::CopyMetadata(FsHandle from, FsHandle to) {
  struct stat old;
  if (fstat(Fd(from), &old) != 0) return Error(errno);
  // Owner first, where the user may set it; then the permission bits without set-user-ID,
  // set-group-ID or sticky; then the extended attributes, whose ACL governs the group bits.
  if (FsError error = Chown(Fd(to), old.st_uid, old.st_gid); !error.ok()) return error;
  if (fchmod(Fd(to), old.st_mode & 0777) != 0) return Error(errno);
  CopyExtendedAttributes(Fd(from), Fd(to));
  return FsError();
}

FsError PosixFileSystem::SetOwner(FsHandle model, FsHandle handle) {
  struct stat owner;
  if (fstat(Fd(model), &owner) != 0) return Error(errno);
  if (owner.st_uid == user_ && owner.st_gid == group_) return FsError();
  return Chown(Fd(handle), owner.st_uid, owner.st_gid);
}

bool PosixFileSystem::GivesEntriesAway(FsHandle model) {
  struct stat owner;
  return user_ == 0 && fstat(Fd(model), &owner) == 0 && owner.st_uid != user_;
}

FsError PosixFileSystem::Rename(FsHandle dir, const std::string& from, const std::string& to) {
  return Result(renameat(Fd(dir), from.c_str(), Fd(dir), to.c_str()));
}

FsError PosixFileSystem::Link(FsHandle dir, const std::string& from, const std::string& to) {
  return Result(linkat(Fd(dir), from.c_str(), Fd(dir), to.c_str(), 0));
}

FsError PosixFileSystem::Unlink(FsHandle dir, const std::string& name) {
  return Result(unlinkat(Fd(dir), name.c_str(), 0));
}

FsError PosixFileSystem::List(FsHandle dir, std::vector<std::string>* names) {
  names->clear();
  int fd = dup(Fd(dir));
  if (fd < 0) return Error(errno);
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    const int error_number = errno;
    close(fd);
    return Error(error_number);
  }
  rewinddir(stream);  // The duplicate shares its position with `dir`.
  errno = 0;
  while (struct dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int error_number = errno;
  closedir(stream);
  return error_number != 0 ? Error(error_number) : FsError();
}

// A write lock on a file of the program's own, open for writing: a user who may only read the
// directory can neither open it so nor make it. The file is removed when the lock is released,
// so a run that waited on it checks that it locked the file that is still there.
FsError PosixFileSystem::Lock(FsHandle dir, FsHandle* lock) {
  *lock = kNoHandle;
  for (;;) {
    bool made = true;
    int fd =
        openat(Fd(dir), kLockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = openat(Fd(dir), kLockFileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // Released in between.
    }
    if (fd < 0) return Error(errno);
    // What fails from here on removes the lock file this run made, and says the system's reason.
    auto fail = [&](int error_number) {
      close(fd);
      if (made) unlinkat(Fd(dir), kLockFileName, 0);
      return Error(error_number);
    };
    struct stat opened;
    if (fstat(fd, &opened) != 0) return fail(errno);
    if (!S_ISREG(opened.st_mode)) return fail(EINVAL);
    if (made) {
      // Like any entry it makes, the lock file belongs to whoever owns the installation, so
      // that their own runs can take it after one of root's.
      SetOwner(dir, fd);
    }
    struct flock request = {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int locked;
    while ((locked = fcntl(fd, F_SETLK, &request)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const int error_number = errno;
      if (error_number == EAGAIN || error_number == EACCES) {
        // Held by a process that opened the file this run made: it is theirs now.
        close(fd);
        return FsError(FsError::Kind::kBusy, std::strerror(error_number));
      }
      return fail(error_number);
    }
    struct stat named;
    if (fstatat(Fd(dir), kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      *lock = fd;
      return FsError();
    }
    close(fd);  // Removed by the run that held it: lock the one there now.
  }
}

void PosixFileSystem::Unlock(FsHandle dir, FsHandle lock) {
  unlinkat(Fd(dir), kLockFileName, 0);
  close(Fd(lock));
}

LockState PosixFileSystem::TestLock(FsHandle dir) {
  // Read only: a read lock of ours could make a commit wait, and F_GETLK takes none.
  int fd = openat(Fd(dir), kLockFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? LockState::kFree : LockState::kUntold;
  struct stat opened;
  struct flock request = {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  LockState state = LockState::kUntold;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
      fcntl(fd, F_GETLK, &request) == 0) {
    state = request.l_type != F_UNLCK ? LockState::kHeld : LockState::kFree;
  }
  close(fd);
  return state;
}

void PosixFileSystem::HoldSignals(bool hold) {
  if (!hold) {
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
    return;
  }
  // Every signal but those the process raises itself on a fault: SIGKILL and SIGSTOP cannot be
  // held and need not be listed.
  sigset_t held;
  sigfillset(&held);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&held, signal_number);
  }
  sigprocmask(SIG_BLOCK, &held, &previous_mask_);
}
