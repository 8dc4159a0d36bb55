#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/install_set.h"
#include "platform/status.h"

/// The file in the installation directory that a commit holds its lock on, and removes after;
/// never one of its temporary files.
inline constexpr char kLockFileName[] = ".zarn-setup.lock";

/// The longest path the program names: any the system allows (a Windows path may have 32767
/// characters, three bytes of UTF-8 each at most).
inline constexpr size_t kMaxPathLength = 3 * 32767;

/// How long a run waits for the lock that another process holds on the installation directory:
/// one that only reads it, and one that commits. Then it gives up, and writes nothing.
inline constexpr int kReaderWaitSeconds = 30;
inline constexpr int kWriterWaitSeconds = 60;

/// What the name of a kept backup adds to the name of the file it was.
inline constexpr std::string_view kBackupSuffix = ".bak";
/// How many backup names a file may have: "<name>.bak", "<name>.bak.1", ... "<name>.bak.999".
inline constexpr int kMaxBackupNames = 1000;

/// The backup name `number` of the file `name`: "<name>.bak", then "<name>.bak.<number>".
inline std::string BackupName(const std::string& name, int number) {
  std::string backup = name + std::string(kBackupSuffix);
  if (number > 0) backup += "." + std::to_string(number);
  return backup;
}

/// What a commit does, or would do, to one entry of the set.
enum class EntryAction {
  kCreate,     // Was not there.
  kReplace,    // A file that held other bytes.
  kUnchanged,  // A directory that was there, or a file that already held these bytes.
};

/// A file of the set and the name its old bytes are kept under, both as DisplayPath names them:
/// "zarnagent.cfg", "zarnagent.cfg.bak.1".
struct KeptFile {
  std::string file;
  std::string kept_as;

  bool operator==(const KeptFile&) const = default;
};

/// The names the files were kept as, in order.
inline std::vector<std::string> KeptNames(const std::vector<KeptFile>& files) {
  std::vector<std::string> names;
  for (const KeptFile& file : files) names.push_back(file.kept_as);
  return names;
}

/// What committing a set does to the installation as it stands, decided by reading it alone:
/// the one decision that a commit carries out under its lock, and that a dry run or a check
/// shows without taking it.
struct InstallDecision {
  /// One for each entry of the set, in the order of the set.
  std::vector<EntryAction> actions;
  /// For each entry: a file's bytes as they are now, empty for one to be created; nothing for a
  /// directory, or a file too large to be read whole.
  std::vector<std::optional<std::string>> old_contents;
  /// Each file replaced whose old bytes hold an edit of the operator's, and where it is kept.
  std::vector<KeptFile> backups;
  /// What the commit fails on, as it says it, and the entry it fails at. A decision with any is
  /// not carried out: nothing is made or replaced.
  struct Failure {
    size_t entry;
    Status status;
  };
  std::vector<Failure> failures;
};

/// What a commit did.
struct CommitResult {
  /// The set could be rendered and decided on under the lock; false when the renderer stopped
  /// the commit or the lock could not be had.
  bool decided = false;
  /// Every failure, in the order it happened; empty when the whole set is in place.
  std::vector<Status> failures;
  /// What was done to each entry of the set, in the order of the set: a file counts as created
  /// or replaced only when its new bytes are in place, a directory as created once made.
  std::vector<EntryAction> actions;
  /// The backups kept of files replaced, as DisplayPath names them; only those still there.
  std::vector<KeptFile> backups;
  /// A rename failed and then a file could not be put back: some files of the set are in place,
  /// others are not. Every old file not back in its place is in `kept`.
  bool mixed = false;
  std::vector<KeptFile> kept;
};

/// A file below the installation directory, as ReadInstallFile found it.
struct FileReading {
  enum class Outcome { kRead, kMissing, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string contents;  // kRead: the bytes.
  Status failure;        // kFailed: what failed, and why.
};

/// What stands at a path below the installation directory.
struct EntryInfo {
  enum class Kind { kMissing, kDirectory, kFile, kOther };  // kOther: a link, a FIFO, ...
  Kind kind = Kind::kMissing;
  /// kOther is a symbolic link.
  bool link = false;
  /// A link: it leads to a directory, as far as the system can tell without reading it. One that
  /// leads nowhere, or to a file, does not.
  bool leads_to_directory = false;
  /// A link whose end cannot be told (a loop of links, a directory on the way the user may not
  /// search): why, in the system's words; else empty.
  std::string follow_failure;
  /// Users other than its owner may write it (group or others); false where it cannot be told.
  /// For a link, what it leads to (a link's own permissions mean nothing).
  bool others_may_write = false;
  /// Users other than its owner may read it (group or others; on Windows Everyone, Users or
  /// Authenticated Users); false for a link, and where it cannot be told.
  bool others_may_read = false;
};

/// The few operating-system services the program needs. Abstract so it can be replaced in
/// tests; the real implementations are PosixPlatform and WindowsPlatform.
class Platform {
 public:
  /// The directory separator of paths the program builds and shows.
#ifdef _WIN32
  static constexpr char kSeparator = '\\';
#else
  static constexpr char kSeparator = '/';
#endif

  virtual ~Platform() = default;

  /// Fills `dir` with the absolute path of the current working directory. A path longer than
  /// `max_length` bytes is a failure. On failure `dir` is left empty.
  virtual Status CurrentDir(std::string* dir, size_t max_length) = 0;

  /// Opens the installation directory (the current directory) once; every later operation is
  /// made relative to it, so a directory moved during the interview stays whole. Fails, with the
  /// system's reason, when it cannot be opened or the user may not write in it.
  virtual Status OpenInstallDir() = 0;

  /// Opens the installation directory as OpenInstallDir does, for a run that only reads it: the
  /// user need not be allowed to write in it.
  virtual Status OpenInstallDirToRead() = 0;

  /// Renders the set to commit from the installation as it stands, called once the lock is
  /// held; nothing stops the commit before anything is made.
  using Renderer = std::function<std::optional<InstallSet>()>;

  /// Applies a set below the installation directory as one change, under an exclusive lock on
  /// the directory (`waiting` is called once when another process holds it, before waiting for
  /// it): renders the set with `render` under the lock, decides as Decide does, and carries the
  /// decision out when it holds no failure: makes the directories, stages every file beside its
  /// target, keeps each hand-edited file it replaces, then replaces them all, or none when
  /// anything failed (should a file then fail to be put back, see CommitResult::mixed). Follows
  /// no symbolic link at a path it creates or replaces or creates something in. A file whose
  /// bytes would not change is left alone. Needs OpenInstallDir first.
  virtual CommitResult Commit(const Renderer& render, const std::function<void()>& waiting) = 0;

  /// Commit of a set rendered already: for a caller that reads nothing back under the lock.
  CommitResult CommitSet(const InstallSet& set, const std::function<void()>& waiting) {
    return Commit([&set] { return std::optional<InstallSet>(set); }, waiting);
  }

  /// What a commit of `set` would do to the installation as it stands, read without a lock and
  /// without writing. Without OpenInstallDir or OpenInstallDirToRead first, the installation
  /// directory is one that does not exist yet: everything would be created.
  virtual InstallDecision Decide(const InstallSet& set) = 0;

  /// Reads the regular file at `path` below the installation directory, following no link at
  /// any component. A link, a directory or anything else but a regular file is kFailed with the
  /// reason a commit would give; more than `max_size` bytes is kFailed, File too large. A path
  /// some component of which does not exist is kMissing. Needs OpenInstallDir first.
  virtual FileReading ReadInstallFile(const RelativePath& path, size_t max_size) = 0;

  /// What stands at `path` below the installation directory, itself (no link followed, at any
  /// component). Needs OpenInstallDir first.
  virtual EntryInfo InspectInstallEntry(const RelativePath& path) = 0;

  /// The names of this program's temporary files in the directory `dir` below the installation
  /// directory (empty: the installation directory itself); none when it cannot be read.
  virtual std::vector<std::string> ListLeftovers(const RelativePath& dir) = 0;

  /// For a run that only reads the installation: waits until no commit holds the lock on the
  /// installation directory (`waiting` is called once when one does, before waiting), never
  /// taking a lock or making anything that would make a commit wait; then returns a stamp of the
  /// directory that every later commit changes. Nothing when the lock stayed held for
  /// kReaderWaitLimit. Needs OpenInstallDirToRead first.
  virtual std::optional<uint64_t> AwaitSteadyInstall(const std::function<void()>& waiting) = 0;

  /// Whether a run may be in progress that this user cannot tell of: the lock file is there, but
  /// whether a process holds its lock cannot be tested (it may not be opened).
  virtual bool RunMayBeInProgress() = 0;

  /// Whether a commit may have changed the installation since AwaitSteadyInstall gave `stamp`:
  /// one holds the lock now, or the stamp differs.
  virtual bool InstallChangedSince(uint64_t stamp) = 0;

  /// Reads the regular file at `path` (absolute, or from the current directory), a file the
  /// operator names such as an answer file: its directories are taken as OpenPathParent takes
  /// them, a link of another user's on the way refused. Anything but a regular file (a FIFO, a
  /// device, a directory) is kFailed at once, without being opened to read; more than
  /// `max_size` bytes is kFailed, File too large; never kMissing.
  virtual FileReading ReadGivenFile(const std::string& path, size_t max_size) = 0;

  /// For the answers a run saves: opens the directory of `path` (absolute) as OpenPathParent
  /// does, a link of another user's on the way refused, and keeps it open for SaveFile. Fails,
  /// with the reason a save would give, when anything but a regular file stands at `path`, or
  /// when the user may not make a file in its directory or replace the one there.
  virtual Status OpenSaveFile(const std::string& path) = 0;

  /// Whether the file OpenSaveFile found is `path` below the installation directory, or would
  /// be once made: the same name in the same directory, or another name of that file. Needs
  /// OpenInstallDir or OpenInstallDirToRead first.
  virtual bool SaveFileIs(const RelativePath& path) = 0;

  /// Replaces the file OpenSaveFile found with `contents`, as a commit replaces a file of its
  /// set; every failure, in order, none when it is in place.
  virtual std::vector<Status> SaveFile(std::string_view contents) = 0;

  /// `path` below the installation directory, joined with kSeparator, as messages show it.
  static std::string DisplayPath(const RelativePath& path) {
    std::string text;
    for (const std::string& component : path) {
      if (!text.empty()) text += kSeparator;
      text += component;
    }
    return text;
  }
  /// A path written with "/" (as the report keeps paths), with kSeparator as messages show it.
  static std::string DisplayPath(std::string_view slashed) {
    std::string text(slashed);
    for (char& c : text) c = c == '/' ? kSeparator : c;
    return text;
  }
};
