#include "platform/open_path_parent.h"

#include <cerrno>
#include <deque>
#include <filesystem>

#include "platform/commit.h"

namespace {

// Whether a link may be followed: one that only root or the user running the program could have
// made leads where they meant it to. On Windows, which numbers no owner, the system's own rules.
bool MayFollow(const EntryStat& link) { return link.mine || link.owner == 0; }

// The components of `path` after its root, without empty ones and ".".
std::deque<std::string> Components(const std::filesystem::path& path) {
  std::deque<std::string> components;
  for (const std::filesystem::path& part : path.relative_path()) {
    std::string component = part.string();
    if (!component.empty() && component != ".") components.push_back(std::move(component));
  }
  return components;
}

std::string Join(const std::string& shown, const std::string& name) {
  if (shown.empty()) return name;
  const char last = shown.back();
  return last == '/' || last == '\\' ? shown + name : shown + "/" + name;
}

}  // namespace

OpenedParent OpenPathParent(FileSystem& fs, const std::string& path) {
  OpenedParent opened;
  FsHandle at = kNoHandle;
  auto fail = [&](const std::string& reached, const std::string& reason) {
    if (at != kNoHandle) fs.Close(at);
    opened.status = Status::WithReason("cannot enter directory '" + reached + "'", reason);
    opened.dir = kNoHandle;
    return opened;
  };
  auto fail_errno = [&](const std::string& reached, int error_number) {
    return fail(reached, Status::IoError("", error_number).reason());
  };
  // Opens where `from` starts: its root, or the current directory.
  auto start = [&](const std::filesystem::path& from, std::string* shown) {
    FsHandle dir = kNoHandle;
    FsError error;
    if (from.has_root_directory() || from.is_absolute()) {
      *shown = from.root_path().string();
      error = fs.OpenRootDir(*shown, &dir);
    } else {
      shown->clear();
      error = fs.OpenCurrentDir(&dir);
    }
    if (at != kNoHandle) fs.Close(at);
    at = dir;
    return error;
  };
  std::string shown;
  if (FsError error = start(path, &shown); !error.ok()) {
    return fail(shown.empty() ? "." : shown, error.reason());
  }
  std::deque<std::string> components = Components(path);
  if (components.empty()) return fail_errno(path, EISDIR);
  int links = 0;
  bool passed = false;  // `at` was opened by PassDir.
  while (!components.empty()) {
    const std::string name = components.front();
    const std::string reached = Join(shown, name);
    EntryStat stat;
    if (FsError error = fs.Stat(at, name, false, &stat); !error.ok()) {
      return fail(reached, error.reason());
    }
    if (stat.type == EntryStat::Type::kLink) {
      std::string target;
      EntryStat link;
      if (FsError error = fs.ReadLink(at, name, &target, &link); !error.ok()) {
        return fail(reached, error.reason());
      }
      if (!MayFollow(link)) return fail(reached, kLinkOfAnother);
      if (++links > kMaxLinks) return fail_errno(reached, ELOOP);
      if (target.empty()) return fail_errno(reached, ENOENT);
      components.pop_front();
      const std::filesystem::path to(target);
      if (to.has_root_directory() || to.is_absolute()) {
        if (FsError error = start(to, &shown); !error.ok()) return fail(shown, error.reason());
        passed = false;
      }
      std::deque<std::string> rest = Components(to);
      components.insert(components.begin(), rest.begin(), rest.end());
      // A link to the root itself, or to ".": the directory reached so far is the parent.
      if (components.empty()) return fail_errno(reached, EISDIR);
      continue;
    }
    if (components.size() == 1) {
      // Reached through a link as the parent after all (a link to "."): the caller gets a
      // handle it may read and flush.
      if (passed) {
        FsHandle readable = kNoHandle;
        if (FsError error = fs.OpenDir(at, ".", &readable); !error.ok()) {
          return fail(shown.empty() ? "." : shown, error.reason());
        }
        fs.Close(at);
        at = readable;
      }
      opened.dir = at;
      opened.name = name;
      return opened;
    }
    if (stat.type == EntryStat::Type::kMissing) return fail_errno(reached, ENOENT);
    if (stat.type != EntryStat::Type::kDirectory) return fail_errno(reached, ENOTDIR);
    FsHandle next = kNoHandle;
    // A directory on the way need only be searchable (711), as for any path the system opens;
    // the one that holds the last component is opened to be read and flushed.
    passed = components.size() > 2;
    FsError error = passed ? fs.PassDir(at, name, &next) : fs.OpenDir(at, name, &next);
    EntryStat entered;
    if (error.ok()) error = fs.StatOpen(next, &entered);
    // Swapped for another entry between the look and the open.
    if (error.ok() && !entered.SameFile(stat)) error = Changed();
    if (!error.ok()) {
      if (next != kNoHandle) fs.Close(next);
      return fail(reached, error.reason());
    }
    fs.Close(at);
    at = next;
    shown = reached;
    components.pop_front();
  }
  return fail_errno(path, EISDIR);
}
