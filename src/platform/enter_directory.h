#pragma once

#include <string>

#include "platform/status.h"

/// What EnterDirectory does with the directories of the path that do not exist yet.
enum class MissingDirectories {
  kMake,   ///< Made, with their missing parents, as "mkdir -p" does.
  kLeave,  ///< Nothing is made: a directory that does not exist yet is not entered.
};

/// What EnterDirectory found.
struct EnteredDirectory {
  Status status;
  /// False when the directory, or one of its parents, does not exist yet (only with kLeave):
  /// nothing was made and the current directory is the one the process had.
  bool exists = true;
};

/// Makes `dir` the current directory of the process, so that the run then behaves exactly as if
/// it had been started there; the current directory then names the directory actually entered,
/// wherever the links on the way led. Called at most once, before the installation directory is
/// opened. A failure is said with the path as far as it was taken ("cannot enter directory
/// 'svc/inst'") and leaves the current directory as it was.
///
/// On POSIX systems the path is taken one component at a time from the directory reached so
/// far, and a symbolic link on the way is followed only when it belongs to root or to the user
/// who runs the program (its target taken the same way, at most 40 links in all): a link that
/// someone else owns could lead the run into any directory its owner chose. Directories are made
/// the same way, never through a link. On Windows the system resolves the path.
///
/// The directories made for `dir` are removed again, deepest first and each only while it is
/// empty, by RemoveEmptyDirectoriesMade and when a signal that ends the process comes (Ctrl-C
/// at the console on Windows): a run that ends before it wrote anything leaves no directory of
/// its own behind, and one that wrote something keeps it. A parent that existed is never removed.
/// One implementation per platform: posix_enter_directory.cpp, windows_enter_directory.cpp.
EnteredDirectory EnterDirectory(const std::string& dir, MissingDirectories missing);

/// Removes the directories that EnterDirectory made, deepest first, each only while it is empty
/// and still the directory that was made; stops at the first one that stays.
void RemoveEmptyDirectoriesMade();

/// Calls RemoveEmptyDirectoriesMade when it goes. Declared in main before the platform, so that
/// it goes after it, when the platform holds no handle on the directory any more.
class RemovesEmptyDirectoriesMade {
 public:
  RemovesEmptyDirectoriesMade() = default;
  ~RemovesEmptyDirectoriesMade() { RemoveEmptyDirectoriesMade(); }
  RemovesEmptyDirectoriesMade(const RemovesEmptyDirectoriesMade&) = delete;
  RemovesEmptyDirectoriesMade& operator=(const RemovesEmptyDirectoriesMade&) = delete;
};
