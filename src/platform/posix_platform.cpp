#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kTempPrefix = ".zarn-setup-";
constexpr size_t kTempRandomLength = 6;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

Status WriteError(const RelativePath& path, int error_number) {
  return Status::IoError("cannot write " + Quoted(Platform::DisplayPath(path)), error_number);
}

Status DirError(const RelativePath& path, int error_number) {
  return Status::IoError("cannot create directory " + Quoted(Platform::DisplayPath(path)),
                         error_number);
}

// The reason a path that must not be followed or must be a plain file is refused.
const char* KindRefusal(mode_t mode) {
  if (S_ISLNK(mode)) return "Is a symbolic link, which is not followed";
  if (S_ISDIR(mode)) return "Is a directory";
  return "Not a regular file";
}

// Whether the user may rename over `file` in `dir_fd`: in a sticky directory only the owner of the
// file or of the directory may, or a user with the capability to override it (root).
bool MayReplace(int dir_fd, const struct stat& file) {
  struct stat dir;
  if (fstat(dir_fd, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = geteuid();
  return user == 0 || file.st_uid == user || dir.st_uid == user;
}

bool IsTempName(std::string_view name) {
  return name.size() == kTempPrefix.size() + kTempRandomLength && name.starts_with(kTempPrefix);
}

bool WriteAll(int fd, std::string_view contents, int* error_number) {
  while (!contents.empty()) {
    ssize_t written = write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      *error_number = errno;
      return false;
    }
    contents.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Whether the open file `fd`, of `size` bytes, holds exactly `contents`.
bool SameContents(int fd, off_t size, std::string_view contents) {
  if (static_cast<size_t>(size) != contents.size()) return false;
  std::string buffer(contents.size() + 1, '\0');
  size_t got = 0;
  while (got < buffer.size()) {
    ssize_t n = pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got == contents.size() && std::string_view(buffer).substr(0, got) == contents;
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
    start += std::string_view(name).size() + 1;
    ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<size_t>(length), '\0');
    length = fgetxattr(from, name, value.data(), value.size());
    if (length < 0) continue;
    fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0);
  }
}

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT while it lives; those that arrived take effect when
// it goes.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// One file written beside its target, waiting to be renamed over it.
struct Staged {
  int dir_fd;
  RelativePath path;
  std::string temp_name;
  /// A second name of the file that `path` replaces, to put it back should a later rename
  /// fail; empty when there is no such file.
  std::string keep_name;
};

// One commit: the directories opened so far, the files staged, the directories to flush.
class Committer {
 public:
  explicit Committer(int install_dir) { dirs_[{}] = {install_dir, false, ""}; }
  ~Committer() {
    for (int fd : opened_) close(fd);
  }
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  CommitResult Run(const InstallSet& set);

 private:
  struct Dir {
    int fd = -1;         // -1 when it could not be made or opened, or only needs to exist.
    bool dirty = false;  // A file is renamed into it.
    std::string reason;  // Why it is unusable, for the entries below it.
  };

  void MakeDirectory(const RelativePath& path, bool holds_entries, CommitResult& result);
  void StageFile(const InstallEntry& entry, CommitResult& result);
  bool StageTemp(int dir_fd, std::string_view contents, const struct stat* old, int old_fd,
                 std::string* temp_name, int* error_number);
  std::string NewTempName();
  bool StageLink(int dir_fd, const std::string& name, std::string* link_name, int* error_number);
  bool ReplaceAll(CommitResult& result);
  void RemoveLeftovers(int dir_fd);
  void Discard();

  std::map<RelativePath, Dir> dirs_;
  std::vector<int> opened_;
  std::vector<Staged> staged_;
  std::mt19937 random_{std::random_device{}()};
};

RelativePath Parent(const RelativePath& path) { return {path.begin(), path.end() - 1}; }

CommitResult Committer::Run(const InstallSet& set) {
  CommitResult result;
  // Temporary files of a run killed outright are removed under the lock, before this run stages
  // its own; signals wait until every file is replaced or every temporary file is gone.
  RemoveLeftovers(dirs_[{}].fd);
  HeldSignals held;
  for (const InstallEntry& entry : set.entries) {
    if (entry.kind == InstallEntry::Kind::kDirectory) {
      MakeDirectory(entry.path, set.HoldsEntriesBelow(entry.path), result);
    } else {
      StageFile(entry, result);
    }
  }
  if (!result.failures.empty()) {
    Discard();
    result.backups.clear();
    return result;
  }
  if (!ReplaceAll(result)) result.backups.clear();
  // One flush for each directory that files were renamed into. The directories made earlier are
  // not flushed on their own: the flushes of the files after them carry them on a journaling file
  // system, and a directory lost in a crash is made again by the next run.
  for (auto& [path, dir] : dirs_) {
    if (dir.dirty && fsync(dir.fd) != 0) {
      // The files are in place, but whether they reach the disk is not known: said, not hidden.
      result.failures.push_back(Status::IoError(
          "cannot flush " + Quoted(path.empty() ? "." : Platform::DisplayPath(path)) + " to disk",
          errno));
    }
  }
  return result;
}

// Renames every staged file over its target. A rename can still be refused (a sticky directory,
// an append-only file), and then every file already replaced is put back, newest first, so that
// the old set stands whole.
bool Committer::ReplaceAll(CommitResult& result) {
  size_t done = 0;
  for (; done < staged_.size(); ++done) {
    const Staged& file = staged_[done];
    if (renameat(file.dir_fd, file.temp_name.c_str(), file.dir_fd, file.path.back().c_str()) != 0) {
      result.failures.push_back(
          Status::IoError("cannot replace " + Quoted(Platform::DisplayPath(file.path)), errno));
      break;
    }
  }
  const bool replaced_all = done == staged_.size();
  if (!replaced_all) {
    for (size_t i = done; i-- > 0;) {
      const Staged& file = staged_[i];
      const char* target = file.path.back().c_str();
      const bool put_back = file.keep_name.empty() ? unlinkat(file.dir_fd, target, 0) == 0
                                                   : renameat(file.dir_fd, file.keep_name.c_str(),
                                                              file.dir_fd, target) == 0;
      if (!put_back) {
        result.failures.push_back(
            Status::IoError("cannot put back " + Quoted(Platform::DisplayPath(file.path)), errno));
      }
    }
  }
  // What is left of the staged names: the new files not renamed and the second names of old
  // files (put back already, or replaced for good).
  for (size_t i = 0; i < staged_.size(); ++i) {
    if (i >= done) unlinkat(staged_[i].dir_fd, staged_[i].temp_name.c_str(), 0);
    if (!staged_[i].keep_name.empty()) {
      unlinkat(staged_[i].dir_fd, staged_[i].keep_name.c_str(), 0);
    }
  }
  staged_.clear();
  return replaced_all;
}

void Committer::MakeDirectory(const RelativePath& path, bool holds_entries, CommitResult& result) {
  Dir& parent = dirs_[Parent(path)];
  Dir& dir = dirs_[path];
  const char* name = path.back().c_str();
  if (parent.fd < 0) {
    dir.reason = parent.reason;
    result.failures.push_back(Status::WithReason(
        "cannot create directory " + Quoted(Platform::DisplayPath(path)), parent.reason));
    return;
  }
  auto fail = [&](Status status) {
    dir.reason = status.reason();
    result.failures.push_back(std::move(status));
  };
  if (mkdirat(parent.fd, name, 0777) != 0 && errno != EEXIST) {
    return fail(DirError(path, errno));
  }
  if (!holds_entries) {
    // Only needs to exist: an existing link to a directory will do, since nothing is made in it.
    struct stat info;
    if (fstatat(parent.fd, name, &info, 0) != 0) return fail(DirError(path, errno));
    if (!S_ISDIR(info.st_mode)) return fail(DirError(path, ENOTDIR));
    return;
  }
  int fd = openat(parent.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat info;
    if (fstatat(parent.fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
      if (S_ISLNK(info.st_mode)) {
        return fail(
            Status::WithReason("cannot create directory " + Quoted(Platform::DisplayPath(path)),
                               KindRefusal(info.st_mode)));
      }
      return fail(DirError(path, ENOTDIR));
    }
    return fail(DirError(path, errno));
  }
  opened_.push_back(fd);
  dir.fd = fd;
  RemoveLeftovers(fd);
}

void Committer::StageFile(const InstallEntry& entry, CommitResult& result) {
  const Dir& dir = dirs_[Parent(entry.path)];
  if (dir.fd < 0) {
    result.failures.push_back(Status::WithReason(
        "cannot write " + Quoted(Platform::DisplayPath(entry.path)), dir.reason));
    return;
  }
  const std::string& name = entry.path.back();
  auto refuse = [&](mode_t mode) {
    result.failures.push_back(Status::WithReason(
        "cannot write " + Quoted(Platform::DisplayPath(entry.path)), KindRefusal(mode)));
  };

  struct stat old;
  int old_fd = -1;
  if (fstatat(dir.fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(old.st_mode)) return refuse(old.st_mode);
    // A file the user may not write stays as it is, as a plain open for writing would refuse it;
    // so does one the user may write but not replace: another's file in a sticky directory.
    if (faccessat(dir.fd, name.c_str(), W_OK, AT_EACCESS) != 0) {
      result.failures.push_back(WriteError(entry.path, errno));
      return;
    }
    if (!MayReplace(dir.fd, old)) {
      result.failures.push_back(WriteError(entry.path, EPERM));
      return;
    }
    old_fd = openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (old_fd < 0 || fstat(old_fd, &opened) != 0 || opened.st_ino != old.st_ino ||
        opened.st_dev != old.st_dev || !S_ISREG(opened.st_mode)) {
      int error_number = old_fd < 0 ? errno : EAGAIN;  // Swapped while we looked.
      if (old_fd >= 0) close(old_fd);
      result.failures.push_back(WriteError(entry.path, error_number));
      return;
    }
  } else if (errno != ENOENT) {
    result.failures.push_back(WriteError(entry.path, errno));
    return;
  }

  const bool exists = old_fd >= 0;
  if (exists && SameContents(old_fd, old.st_size, entry.contents)) {
    close(old_fd);
    return;  // Left alone: not even its time stamps change.
  }
  int error_number = 0;
  std::string temp_name;
  bool staged =
      StageTemp(dir.fd, entry.contents, exists ? &old : nullptr, old_fd, &temp_name, &error_number);
  if (exists) close(old_fd);
  if (!staged) {
    result.failures.push_back(WriteError(entry.path, error_number));
    return;
  }
  // Every name this file adds, to be removed should a later step fail.
  std::vector<std::string> names = {temp_name};
  auto fail = [&](Status status) {
    for (const std::string& added : names) unlinkat(dir.fd, added.c_str(), 0);
    result.failures.push_back(std::move(status));
  };
  std::string keep_name;
  if (exists) {
    if (!StageLink(dir.fd, name, &keep_name, &error_number)) {
      return fail(WriteError(entry.path, error_number));
    }
    names.push_back(keep_name);
  }
  if (exists && entry.keep_backup) {
    // The backup is one more name of the old file itself: its bytes and metadata as they were.
    // It is renamed first, and put back like any file should a later rename fail.
    RelativePath backup_path = entry.path;
    backup_path.back() += kBackupSuffix;
    const char* backup_name = backup_path.back().c_str();
    std::string backup_temp, backup_keep;
    struct stat info;
    const bool had_backup = fstatat(dir.fd, backup_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (had_backup && !S_ISREG(info.st_mode)) {
      return fail(Status::WithReason("cannot write " + Quoted(Platform::DisplayPath(backup_path)),
                                     KindRefusal(info.st_mode)));
    }
    if (!StageLink(dir.fd, name, &backup_temp, &error_number)) {
      return fail(WriteError(backup_path, error_number));
    }
    names.push_back(backup_temp);
    if (had_backup) {
      if (!StageLink(dir.fd, backup_name, &backup_keep, &error_number)) {
        return fail(WriteError(backup_path, error_number));
      }
      names.push_back(backup_keep);
    }
    staged_.push_back({dir.fd, backup_path, backup_temp, backup_keep});
    result.backups.push_back(Platform::DisplayPath(backup_path));
  }
  staged_.push_back({dir.fd, entry.path, temp_name, keep_name});
  dirs_[Parent(entry.path)].dirty = true;
}

// Creates a temporary file of this program in `dir_fd` that nobody else can have opened, writes
// `contents` to it with the metadata of the file it replaces, and flushes it to disk.
bool Committer::StageTemp(int dir_fd, std::string_view contents, const struct stat* old, int old_fd,
                          std::string* temp_name, int* error_number) {
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    *temp_name = NewTempName();
    // A new file gets what a plain create gives it; one that replaces a file is closed to others
    // until it has that file's metadata.
    fd = openat(dir_fd, temp_name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                old == nullptr ? 0666 : 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error_number = errno;
    return false;
  }
  auto fail = [&](int failed_errno) {
    close(fd);
    unlinkat(dir_fd, temp_name->c_str(), 0);
    *error_number = failed_errno;
    return false;
  };
  if (old != nullptr) {
    // Owner first, where the user may set it; then the permission bits without set-user-ID,
    // set-group-ID or sticky; then the extended attributes, whose ACL governs the group bits.
    // EINVAL: an owner outside this user namespace, which it cannot name. A user who may not
    // give the file away may still keep its group, when it is one of theirs.
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      if (errno != EPERM && errno != EINVAL) return fail(errno);
      // Not one of theirs: the file keeps the group it was made with.
      if (fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0 && errno != EPERM) {
        return fail(errno);
      }
    }
    if (fchmod(fd, old->st_mode & 0777) != 0) return fail(errno);
    CopyExtendedAttributes(old_fd, fd);
  }
  if (!WriteAll(fd, contents, error_number)) return fail(*error_number);
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    unlinkat(dir_fd, temp_name->c_str(), 0);
    *error_number = errno;
    return false;
  }
  return true;
}

// A name of this program's for a new temporary file: one that a killed run's leftovers are known
// by, and that nobody can guess.
std::string Committer::NewTempName() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string name(kTempPrefix);
  for (size_t i = 0; i < kTempRandomLength; ++i) name += kLetters[pick(random_)];
  return name;
}

// A second name for the file `name`, without a copy: the old bytes and metadata stay exactly as
// they were.
bool Committer::StageLink(int dir_fd, const std::string& name, std::string* link_name,
                          int* error_number) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *link_name = NewTempName();
    if (linkat(dir_fd, name.c_str(), dir_fd, link_name->c_str(), 0) == 0) return true;
    if (errno != EEXIST) break;
  }
  *error_number = errno;
  return false;
}

void Committer::RemoveLeftovers(int dir_fd) {
  int fd = dup(dir_fd);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> leftovers;
  while (struct dirent* entry = readdir(dir)) {
    if (IsTempName(entry->d_name)) leftovers.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : leftovers) unlinkat(dir_fd, name.c_str(), 0);
}

void Committer::Discard() {
  for (const Staged& file : staged_) {
    unlinkat(file.dir_fd, file.temp_name.c_str(), 0);
    if (!file.keep_name.empty()) unlinkat(file.dir_fd, file.keep_name.c_str(), 0);
  }
  staged_.clear();
}

}  // namespace

PosixPlatform::PosixPlatform() {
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

PosixPlatform::~PosixPlatform() {
  if (install_dir_ >= 0) close(install_dir_);
}

Status PosixPlatform::CurrentDir(std::string* dir, size_t max_length) {
  dir->clear();
  std::vector<char> buffer(max_length + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) {
    return Status::IoError("_getcwd error", errno);
  }
  *dir = buffer.data();
  return Status::Ok();
}

Status PosixPlatform::OpenInstallDir() {
  install_dir_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (install_dir_ < 0) return Status::IoError("cannot write in the current directory", errno);
  if (faccessat(install_dir_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return Status::IoError("cannot write in the current directory", errno);
  }
  return Status::Ok();
}

CommitResult PosixPlatform::Commit(const InstallSet& set, const std::function<void()>& waiting) {
  // The lock goes with the process: no lock file is left to go stale.
  if (flock(install_dir_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) waiting();
    while (flock(install_dir_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        CommitResult result;
        result.failures.push_back(Status::IoError("cannot lock the current directory", errno));
        return result;
      }
    }
  }
  CommitResult result = Committer(install_dir_).Run(set);
  flock(install_dir_, LOCK_UN);
  return result;
}
