#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform.h"

/// What every temporary file of this program is called: the prefix and six letters or digits.
inline constexpr std::string_view kTempPrefix = ".zarn-setup-";
inline constexpr size_t kTempRandomLength = 6;
bool IsTempName(std::string_view name);

/// The reason a name that must not be followed, or must be a regular file, is refused.
std::string KindRefusal(EntryStat::Type type);

/// The failure of an entry found swapped for another between the look at it and its opening.
FsError Changed();

/// Opens the regular file `name` in `dir` that Stat saw as `seen`: Changed() when what opened is
/// another entry, or no regular file. `opened` is what StatOpen says of it. On a failure nothing
/// stays open and `file` is kNoHandle.
FsError OpenSeenFile(FileSystem& fs, FsHandle dir, const std::string& name, const EntryStat& seen,
                     FsHandle* file, EntryStat* opened);

/// What committing `set` below the open directory `install_dir` would do, decided by reading
/// alone, without a lock: what CommitInstallSet decides and carries out. `shown_dir` names the
/// directory in messages. With kNoHandle for `install_dir`, the directory does not exist yet:
/// everything would be created.
InstallDecision DecideInstallSet(FileSystem& fs, FsHandle install_dir, const std::string& shown_dir,
                                 const InstallSet& set);

/// Applies a set below the open directory `install_dir` as one change, with the primitives of
/// `fs`: takes the lock (calling `waiting` once when another process holds it), renders the set
/// with `render` and decides, under the lock, what happens to each entry. A decision with a
/// failure is not carried out. Else it removes the leftover temporary files in the directories
/// it stages in, makes the directories, writes every changed file beside its target, then
/// flushes them all, keeps the hand-edited ones under their backup names, renames them all, and
/// flushes each directory it changed. A failure before the renames changes no file; a failed
/// rename puts back every file already replaced, and an old file that cannot be put back is kept
/// under a name of its own, never removed.
CommitResult CommitInstallSet(FileSystem& fs, FsHandle install_dir, const std::string& shown_dir,
                              const Platform::Renderer& render,
                              const std::function<void()>& waiting);

/// Replaces the file `name` in the open directory `dir` with `contents` as a commit replaces a
/// file of its set, for a file outside the installation (the answers a run saves): only a regular
/// file or none is replaced; the new bytes are staged under a temporary name of this program's,
/// made exclusively, written, flushed, renamed over `name`, and the directory flushed; a replaced
/// file keeps its owner and mode, a new one is at most 644 narrowed by the umask and belongs to
/// whoever owns `dir`. Takes no lock, so removes no leftover of another run. Messages name the
/// file as `shown`. Every failure, in order; none when the file is in place.
std::vector<Status> ReplaceFileIn(FileSystem& fs, FsHandle dir, const std::string& name,
                                  const std::string& shown, std::string_view contents);
