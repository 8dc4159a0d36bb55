#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/enter_directory.h"
#include "platform/open_path_parent.h"

namespace {

// Every asynchronous signal whose default action ends the process. SIGPIPE and SIGXFSZ are
// ignored by the platform; a signal the process was started ignoring stays ignored.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU, SIGPOLL};

// One directory made for --directory: its parent stays open, so that it is removed where it was
// made, and only while the entry of that name is still this directory.
struct Made {
  int parent_fd;
  std::string name;
  dev_t dev;
  ino_t ino;
};

// Filled while the ending signals are held, read-only afterwards: the signal handler reads it
// without taking a lock or allocating.
std::vector<Made> made;

// Async-signal-safe: fstatat and unlinkat on handles and names prepared beforehand.
void RemoveMade() {
  for (size_t i = made.size(); i-- > 0;) {
    const Made& dir = made[i];
    struct stat info;
    if (fstatat(dir.parent_fd, dir.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_dev != dir.dev || info.st_ino != dir.ino ||
        unlinkat(dir.parent_fd, dir.name.c_str(), AT_REMOVEDIR) != 0) {
      return;  // Not ours any more, or not empty: its parents are not empty either.
    }
  }
}

void RemoveMadeAndEnd(int signal_number) {
  RemoveMade();
  // Ends the process as the signal would have: the status its parent sees says so.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

void RemoveMadeOnEndingSignals() {
  struct sigaction action = {};
  action.sa_handler = RemoveMadeAndEnd;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kEndingSignals) {
    struct sigaction old;
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(signal_number, &action, nullptr);
    }
  }
}

// Holds the ending signals while it lives, so that none finds `made` half written.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : kEndingSignals) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The descriptors of one walk, closed when it ends except those that `made` keeps.
class Descriptors {
 public:
  ~Descriptors() {
    for (int fd : fds_) {
      bool kept = false;
      for (const Made& dir : made) kept = kept || dir.parent_fd == fd;
      if (!kept) close(fd);
    }
  }
  int Add(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

 private:
  std::vector<int> fds_;
};

// `shown` with `name` appended, as messages name a component.
std::string Join(const std::string& shown, const std::string& name) {
  if (shown.empty()) return name;
  return shown.back() == '/' ? shown + name : shown + "/" + name;
}

// The components of `path`, without empty ones and ".".
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> components;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(std::move(component));
    start = end + 1;
  }
  return components;
}

// Whether a link with this owner may be followed: one that only root or the user running the
// program could have made leads where they meant it to.
bool MayFollow(uid_t owner) { return owner == 0 || owner == geteuid(); }

EnteredDirectory Failed(Status status) {
  EnteredDirectory result;
  result.status = std::move(status);
  return result;
}

}  // namespace

EnteredDirectory EnterDirectory(const std::string& dir, MissingDirectories missing) {
  EndingSignalsHeld held;
  Descriptors fds;
  const bool absolute = dir.starts_with('/');
  // Every descriptor is opened with O_PATH: walking needs search permission only, as chdir.
  int at = fds.Add(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at < 0) return Failed(Status::IoError("cannot enter directory '" + dir + "'", errno));
  // What the messages call the directory reached so far: the path as given, then, after a link,
  // the link's target.
  std::string shown = absolute ? "/" : "";
  std::deque<std::string> components = Components(dir);
  int links = 0;
  int races = 0;
  while (!components.empty()) {
    const std::string name = components.front();
    const std::string path = Join(shown, name);
    int next = fds.Add(openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next < 0 && errno == ENOENT) {
      if (missing == MissingDirectories::kLeave) {
        EnteredDirectory result;
        result.exists = false;
        return result;
      }
      // Never open to group or others, whatever the umask: the set's own directories are made
      // the same way, and a directory others may write in is one they may fill for the agent.
      if (mkdirat(at, name.c_str(), 0755) != 0) {
        // Made meanwhile by someone else: taken as it is, unless it keeps changing.
        if (errno == EEXIST && ++races <= kMaxLinks) continue;
        return Failed(Status::IoError("cannot create directory '" + path + "'", errno));
      }
      next = fds.Add(openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat info;
      if (next >= 0 && fstat(next, &info) == 0 && S_ISDIR(info.st_mode)) {
        made.push_back({at, name, info.st_dev, info.st_ino});
      }
    }
    if (next < 0) return Failed(Status::IoError("cannot enter directory '" + path + "'", errno));
    struct stat info;
    if (fstat(next, &info) != 0) {
      return Failed(Status::IoError("cannot enter directory '" + path + "'", errno));
    }
    components.pop_front();
    if (S_ISDIR(info.st_mode)) {
      at = next;
      shown = path;
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      // As "mkdir -p" says it when a file stands where a directory is to be made.
      if (missing == MissingDirectories::kMake) {
        return Failed(Status::IoError("cannot create directory '" + path + "'", EEXIST));
      }
      return Failed(Status::IoError("cannot enter directory '" + path + "'", ENOTDIR));
    }
    if (!MayFollow(info.st_uid)) {
      return Failed(Status::WithReason("cannot enter directory '" + path + "'", kLinkOfAnother));
    }
    if (++links > kMaxLinks) {
      return Failed(Status::IoError("cannot enter directory '" + path + "'", ELOOP));
    }
    // Read from the link opened above, so that it is the link whose owner was looked at.
    char target[PATH_MAX];
    const ssize_t length = readlinkat(next, "", target, sizeof target);
    if (length < 0 || static_cast<size_t>(length) == sizeof target) {
      return Failed(Status::IoError("cannot enter directory '" + path + "'",
                                    length < 0 ? errno : ENAMETOOLONG));
    }
    const std::string link(target, static_cast<size_t>(length));
    if (link.empty())
      return Failed(Status::IoError("cannot enter directory '" + path + "'", ENOENT));
    if (link.starts_with('/')) {
      at = fds.Add(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (at < 0) return Failed(Status::IoError("cannot enter directory '/'", errno));
      shown = "/";
    }
    std::deque<std::string> rest = Components(link);
    components.insert(components.begin(), rest.begin(), rest.end());
  }
  if (fchdir(at) != 0)
    return Failed(Status::IoError("cannot enter directory '" + dir + "'", errno));
  if (!made.empty()) RemoveMadeOnEndingSignals();
  return {};
}

void RemoveEmptyDirectoriesMade() { RemoveMade(); }
