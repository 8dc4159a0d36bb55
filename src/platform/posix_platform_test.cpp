#include "platform/posix_platform.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/posix_file_system.h"

namespace fs = std::filesystem;

namespace {

// An unprivileged user for the cases that root would get through.
constexpr uid_t kNobody = 65534;

// The platform works relative to the current directory, so each test runs in a fresh one.
class PosixPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "zarn-platform-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(name.data()));
    dir_ = name;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  static void Put(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static struct stat Stat(const fs::path& path) {
    struct stat info = {};
    lstat(path.c_str(), &info);
    return info;
  }
  // Every name in `dir`, sorted: a temporary file left behind shows here.
  std::vector<std::string> Names(const fs::path& dir = ".") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Commits `set` with a platform of its own; the texts of the failures, or "" for none.
  static std::string Commit(const InstallSet& set, CommitResult* result_out = nullptr) {
    PosixPlatform platform;
    Status opened = platform.OpenInstallDir();
    if (!opened.ok()) return opened.ToString();
    CommitResult result = platform.CommitSet(set, [] {});
    std::string texts;
    for (const Status& failure : result.failures) texts += failure.ToString() + "\n";
    if (result_out != nullptr) *result_out = result;
    return texts;
  }

  // Runs `body` in a child process and returns what it returned; for changes to the process
  // (limits, user) that must not reach the other tests.
  static std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string result = body();
      if (write(fds[1], result.data(), result.size()) < 0) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
  }

  fs::path dir_;
  fs::path previous_;
};

InstallSet SmallSet() {
  InstallSet set;
  set.AddFile({"zarnagent.cfg"}, "config\r\n", /*keep_backup=*/true);
  set.AddDirectory({"log"});
  set.AddDirectory({"workorder"});
  set.AddFile({"workorder", "test1.wo"}, "one\r\n");
  set.AddFile({"workorder", "test2.wo"}, "two\r\n");
  return set;
}

TEST_F(PosixPlatformTest, MakesTheWholeSetAndLeavesNoTemporaryFile) {
  ASSERT_EQ("", Commit(SmallSet()));
  EXPECT_EQ((std::vector<std::string>{"log", "workorder", "zarnagent.cfg"}), Names());
  EXPECT_EQ((std::vector<std::string>{"test1.wo", "test2.wo"}), Names("workorder"));
  EXPECT_EQ("config\r\n", Read("zarnagent.cfg"));
  EXPECT_EQ("two\r\n", Read("workorder/test2.wo"));

  // A second commit with other contents replaces every file whole, even a shorter one.
  InstallSet shorter = SmallSet();
  for (InstallEntry& entry : shorter.entries) entry.contents = entry.contents.substr(0, 1);
  CommitResult result;
  ASSERT_EQ("", Commit(shorter, &result));
  EXPECT_EQ("c", Read("zarnagent.cfg"));
  EXPECT_EQ("t", Read("workorder/test2.wo"));
  EXPECT_EQ((std::vector<std::string>{"zarnagent.cfg.bak"}), KeptNames(result.backups));
  EXPECT_EQ("config\r\n", Read("zarnagent.cfg.bak"));
  EXPECT_EQ((std::vector<std::string>{"test1.wo", "test2.wo"}), Names("workorder"));
}

// New entries are never writable by others, and the umask narrows them further: a directory is
// at most 755 and a file 644, under any umask, as any user.
TEST_F(PosixPlatformTest, NewEntriesAreAtMostReadableByOthers) {
  for (mode_t mask : {0000, 0002, 0022, 0077}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    fs::remove_all("log");
    fs::remove_all("workorder");
    fs::remove("zarnagent.cfg");
    const mode_t previous = umask(mask);
    const std::string failures = Commit(SmallSet());
    umask(previous);
    ASSERT_EQ("", failures);
    EXPECT_EQ(0755 & ~mask, Stat("workorder").st_mode & 07777);
    EXPECT_EQ(0755 & ~mask, Stat("log").st_mode & 07777);
    EXPECT_EQ(0644 & ~mask, Stat("workorder/test1.wo").st_mode & 07777);
    EXPECT_EQ(0644 & ~mask, Stat("zarnagent.cfg").st_mode & 07777);
  }
}

// The lock file is the owner's alone: whoever could open it could take a read lock on it and
// hold a writer back.
TEST_F(PosixPlatformTest, TheLockFileIsReadableByItsOwnerAlone) {
  const mode_t previous = umask(0);
  PosixPlatform platform;
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  mode_t mode = 0;
  const CommitResult result = platform.Commit(
      [&mode] {
        mode = Stat(kLockFileName).st_mode & 07777;
        return std::optional<InstallSet>(SmallSet());
      },
      [] {});
  umask(previous);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(0600u, mode);
  EXPECT_FALSE(fs::exists(kLockFileName));
}

TEST_F(PosixPlatformTest, ReplacedFileKeepsItsMetadataButNotItsSpecialBits) {
  // Sticky and set-group-ID are bits a user may set on a file of their own, and writing to it
  // clears neither.
  static const struct {
    mode_t before;
    mode_t after;
  } kRows[] = {{0600, 0600}, {0640, 0640}, {0604, 0604}, {02750, 0750},
               {04755, 0755}, {01644, 0644}, {02644, 0644}};
  for (const auto& row : kRows) {
    ASSERT_EQ("", Commit(SmallSet()));
    ASSERT_EQ(0, chmod("zarnagent.cfg", row.before));
    const bool has_xattr = setxattr("zarnagent.cfg", "user.note", "kept", 4, 0) == 0;
    InstallSet set;
    set.AddFile({"zarnagent.cfg"}, "new");
    ASSERT_EQ("", Commit(set)) << std::oct << row.before;
    EXPECT_EQ("new", Read("zarnagent.cfg"));
    EXPECT_EQ(row.after, Stat("zarnagent.cfg").st_mode & 07777) << std::oct << row.before;
    if (has_xattr) {
      char value[8] = {};
      EXPECT_EQ(4, getxattr("zarnagent.cfg", "user.note", value, sizeof value));
      EXPECT_STREQ("kept", value);
    }
  }
}

TEST_F(PosixPlatformTest, ReplacedFileKeepsItsOwnerOrAtLeastItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  ASSERT_EQ("", Commit(SmallSet()));
  {
    // Replaced by root, another user's file stays theirs.
    ASSERT_EQ(0, chown("zarnagent.cfg", kNobody, kNobody));
    ASSERT_EQ("", Commit(SmallSet()));
    EXPECT_EQ(kNobody, Stat("zarnagent.cfg").st_uid);
    EXPECT_EQ(kNobody, Stat("zarnagent.cfg").st_gid);

    // Replaced by a user who may not give it away, it keeps its group, one of the user's.
    constexpr gid_t kAgentGroup = 4242;
    ASSERT_EQ(0, chown(".", kNobody, kNobody));
    ASSERT_EQ(0, chown("zarnagent.cfg", 0, kAgentGroup));
    ASSERT_EQ(0, chmod("zarnagent.cfg", 0664));
    const std::string failures = InChild([&] {
      const gid_t groups[] = {kAgentGroup};
      if (setgroups(1, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
        return std::string("could not become an unprivileged user");
      }
      InstallSet set;
      set.AddFile({"zarnagent.cfg"}, "by the agent's group");
      return Commit(set);
    });
    EXPECT_EQ("", failures);
    EXPECT_EQ("by the agent's group", Read("zarnagent.cfg"));
    EXPECT_EQ(kAgentGroup, Stat("zarnagent.cfg").st_gid);
    EXPECT_EQ(0664u, Stat("zarnagent.cfg").st_mode & 07777);
  }
}

TEST_F(PosixPlatformTest, LeavesUnchangedFilesAloneAndKeepsABackupOnlyOfAChangedOne) {
  ASSERT_EQ("", Commit(SmallSet()));
  const struct stat before = Stat("workorder/test1.wo");
  const struct stat config_before = Stat("zarnagent.cfg");
  CommitResult result;
  ASSERT_EQ("", Commit(SmallSet(), &result));
  EXPECT_TRUE(result.backups.empty());
  EXPECT_EQ(before.st_ino, Stat("workorder/test1.wo").st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, Stat("workorder/test1.wo").st_mtim.tv_nsec);
  EXPECT_EQ(config_before.st_ino, Stat("zarnagent.cfg").st_ino);
  EXPECT_FALSE(fs::exists("zarnagent.cfg.bak"));

  // An edited configuration is kept, with its own metadata, beside the older backup.
  Put("zarnagent.cfg", "edited by hand\r\n");
  ASSERT_EQ(0, chmod("zarnagent.cfg", 0600));
  Put("zarnagent.cfg.bak", "an older backup");
  ASSERT_EQ("", Commit(SmallSet(), &result));
  EXPECT_EQ((std::vector<std::string>{"zarnagent.cfg.bak.1"}), KeptNames(result.backups));
  EXPECT_EQ("config\r\n", Read("zarnagent.cfg"));
  EXPECT_EQ("an older backup", Read("zarnagent.cfg.bak"));
  EXPECT_EQ("edited by hand\r\n", Read("zarnagent.cfg.bak.1"));
  EXPECT_EQ(0600u, Stat("zarnagent.cfg.bak.1").st_mode & 07777);
  EXPECT_EQ(1u, Stat("zarnagent.cfg.bak.1").st_nlink);
}

// Nothing is followed where something is created or replaced; anything in a file's place but a
// regular file fails the commit, and a failed commit replaces nothing.
TEST_F(PosixPlatformTest, RefusesWhatStandsInThePlaceOfAPathAndReplacesNothing) {
  static const struct {
    const char* name;
    std::function<void()> plant;
    std::string failures;
  } kRows[] = {
      {"link at a file",
       [] {
         fs::remove("workorder/test2.wo");
         fs::create_symlink("../outside/target", "workorder/test2.wo");
       },
       "cannot write 'workorder/test2.wo': Is a symbolic link, which is not followed\n"},
      {"link from one output to another",
       [] {
         fs::remove("workorder/test1.wo");
         fs::create_symlink("../zarnagent.cfg", "workorder/test1.wo");
       },
       "cannot write 'workorder/test1.wo': Is a symbolic link, which is not followed\n"},
      {"link at a directory made in",
       [] {
         fs::remove_all("workorder");
         fs::create_directory_symlink("outside", "workorder");
       },
       "cannot create directory 'workorder': Is a symbolic link, which is not followed\n"
       "cannot write 'workorder/test1.wo': Is a symbolic link, which is not followed\n"
       "cannot write 'workorder/test2.wo': Is a symbolic link, which is not followed\n"},
      {"FIFO",
       [] {
         fs::remove("workorder/test1.wo");
         mkfifo("workorder/test1.wo", 0600);
       },
       "cannot write 'workorder/test1.wo': Not a regular file\n"},
      {"directory",
       [] {
         fs::remove("workorder/test1.wo");
         fs::create_directory("workorder/test1.wo");
       },
       "cannot write 'workorder/test1.wo': Is a directory\n"},
      {"file at a directory",
       [] {
         fs::remove_all("log");
         Put("log", "a file");
       },
       "cannot create directory 'log': Not a directory\n"},
  };
  for (const auto& row : kRows) {
    fs::remove_all(dir_ / "case");
    fs::create_directory(dir_ / "case");
    fs::current_path(dir_ / "case");
    fs::create_directory("outside");
    Put("outside/target", "outside");
    ASSERT_EQ("", Commit(SmallSet())) << row.name;
    Put("zarnagent.cfg", "edited");  // So that the backup is attempted too.
    row.plant();
    InstallSet changed = SmallSet();
    for (InstallEntry& entry : changed.entries) entry.contents += "changed";
    EXPECT_EQ(row.failures, Commit(changed)) << row.name;
    EXPECT_EQ("edited", Read("zarnagent.cfg")) << row.name;
    if (fs::is_regular_file(fs::symlink_status("workorder/test2.wo"))) {
      EXPECT_EQ("two\r\n", Read("workorder/test2.wo")) << row.name;
    }
    EXPECT_EQ("outside", Read("outside/target")) << row.name;
    EXPECT_EQ(std::vector<std::string>{"target"}, Names("outside")) << row.name;
    for (const std::string& name : Names()) EXPECT_EQ(std::string::npos, name.find(".zarn-setup-"));
  }
}

TEST_F(PosixPlatformTest, ALinkToADirectoryThatOnlyNeedsToExistIsAccepted) {
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", "log");
  ASSERT_EQ("", Commit(SmallSet()));
  EXPECT_TRUE(fs::is_symlink("log"));
  EXPECT_TRUE(Names("elsewhere").empty());
}

TEST_F(PosixPlatformTest, AFileThatCannotBeStagedReplacesNothing) {
  ASSERT_EQ("", Commit(SmallSet()));
  InstallSet changed = SmallSet();
  for (InstallEntry& entry : changed.entries) entry.contents += std::string(1000, 'x');
  // A file-size limit, and a work order the user may not write.
  const std::string limited = InChild([&] {
    signal(SIGXFSZ, SIG_DFL);  // The platform itself keeps the signal from ending the process.
    struct rlimit limit = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return Commit(changed);
  });
  EXPECT_EQ(
      "cannot write 'zarnagent.cfg': File too large\n"
      "cannot write 'workorder/test1.wo': File too large\n"
      "cannot write 'workorder/test2.wo': File too large\n",
      limited);
  ASSERT_EQ(0, chmod("workorder/test2.wo", 0444));
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(".", kNobody, kNobody));
    ASSERT_EQ(0, chown("workorder", kNobody, kNobody));
    ASSERT_EQ(0, chown("zarnagent.cfg", kNobody, kNobody));
    ASSERT_EQ(0, chown("workorder/test1.wo", kNobody, kNobody));
  }
  const std::string read_only = InChild([&] {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return std::string("could not drop to an unprivileged user");
    }
    return Commit(changed);
  });
  EXPECT_EQ("cannot write 'workorder/test2.wo': Permission denied\n", read_only);
  EXPECT_EQ("config\r\n", Read("zarnagent.cfg"));
  EXPECT_EQ("one\r\n", Read("workorder/test1.wo"));
  EXPECT_EQ((std::vector<std::string>{"log", "workorder", "zarnagent.cfg"}), Names());
  EXPECT_EQ((std::vector<std::string>{"test1.wo", "test2.wo"}), Names("workorder"));
}

// Another user's file in a sticky directory may be written but not replaced: it is refused with
// the rest before anything is replaced, and no second name of it is left behind.
TEST_F(PosixPlatformTest, AnotherUsersFileInAStickyDirectoryReplacesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the files to two users";
  ASSERT_EQ("", Commit(SmallSet()));
  Put("zarnagent.cfg", "edited\r\n");
  for (const char* dir : {".", "workorder"}) ASSERT_EQ(0, chmod(dir, 01777));
  for (const char* file : {"zarnagent.cfg", "workorder/test1.wo"}) {
    ASSERT_EQ(0, chown(file, kNobody, kNobody));
  }
  ASSERT_EQ(0, chmod("workorder/test2.wo", 0666));  // Root's, writable by all.
  InstallSet changed = SmallSet();
  for (InstallEntry& entry : changed.entries) entry.contents += "changed";
  const std::string failures = InChild([&] {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return std::string("setuid failed");
    return Commit(changed);
  });
  EXPECT_EQ("cannot write 'workorder/test2.wo': Operation not permitted\n", failures);
  EXPECT_EQ("edited\r\n", Read("zarnagent.cfg"));
  EXPECT_EQ("one\r\n", Read("workorder/test1.wo"));
  EXPECT_EQ((std::vector<std::string>{"log", "workorder", "zarnagent.cfg"}), Names());
  EXPECT_EQ((std::vector<std::string>{"test1.wo", "test2.wo"}), Names("workorder"));
}

// A rename refused after everything was staged (here: in an append-only directory, where names
// may be added but not replaced) puts back every file already replaced, the backup included.
TEST_F(PosixPlatformTest, ARenameRefusedLatePutsBackWhatWasReplaced) {
  ASSERT_EQ("", Commit(SmallSet()));
  Put("zarnagent.cfg", "edited\r\n");
  Put("zarnagent.cfg.bak", "older backup\r\n");
  int workorder = open("workorder", O_RDONLY | O_DIRECTORY);
  int flags = 0;
  if (ioctl(workorder, FS_IOC_GETFLAGS, &flags) != 0 ||
      (flags |= FS_APPEND_FL, ioctl(workorder, FS_IOC_SETFLAGS, &flags) != 0)) {
    close(workorder);
    GTEST_SKIP() << "cannot make a directory append-only here";
  }
  InstallSet changed = SmallSet();
  for (InstallEntry& entry : changed.entries) entry.contents += "changed";
  CommitResult result;
  const std::string failures = Commit(changed, &result);
  flags &= ~FS_APPEND_FL;
  ioctl(workorder, FS_IOC_SETFLAGS, &flags);
  close(workorder);
  // The directory takes no removal either: the temporary files left are named.
  const std::string temporary =
      "cannot remove 'workorder/.zarn-setup-XXXXXX': Operation not permitted\n";
  EXPECT_EQ(
      "cannot replace 'workorder/test1.wo': Operation not permitted\n" + temporary + temporary +
          temporary + temporary,
      std::regex_replace(failures, std::regex("zarn-setup-[A-Za-z0-9]{6}"), "zarn-setup-XXXXXX"));
  EXPECT_TRUE(result.backups.empty());
  EXPECT_EQ("edited\r\n", Read("zarnagent.cfg"));
  EXPECT_EQ("older backup\r\n", Read("zarnagent.cfg.bak"));
  EXPECT_EQ(1u, Stat("zarnagent.cfg").st_nlink);
  EXPECT_EQ((std::vector<std::string>{"log", "workorder", "zarnagent.cfg", "zarnagent.cfg.bak"}),
            Names());
  EXPECT_EQ("one\r\n", Read("workorder/test1.wo"));
}

TEST_F(PosixPlatformTest, RemovesTemporaryFilesOfAKilledRun) {
  fs::create_directory("workorder");
  Put(".zarn-setup-a1B2c3", "left by a killed run");
  Put("workorder/.zarn-setup-zzzzzz", "left by a killed run");
  Put(".zarn-setup-notes", "not one of ours");
  ASSERT_EQ("", Commit(SmallSet()));
  EXPECT_EQ((std::vector<std::string>{".zarn-setup-notes", "log", "workorder", "zarnagent.cfg"}),
            Names());
  EXPECT_EQ((std::vector<std::string>{"test1.wo", "test2.wo"}), Names("workorder"));
}

TEST_F(PosixPlatformTest, WaitsForTheLockOfAnotherRun) {
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  int waited = 0;
  pid_t holder = fork();
  if (holder == 0) {
    PosixFileSystem fs;
    FsHandle dir = kNoHandle, lock = kNoHandle;
    if (!fs.OpenCurrentDir(&dir).ok() || !fs.Lock(dir, &lock).ok()) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    usleep(200 * 1000);
    fs.Unlock(dir, lock);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);
  close(ready[1]);
  PosixPlatform platform;
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  CommitResult result = platform.CommitSet(SmallSet(), [&] { ++waited; });
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(1, waited);
  EXPECT_EQ("config\r\n", Read("zarnagent.cfg"));
  EXPECT_FALSE(fs::exists(".zarn-setup.lock"));  // Nothing of the lock is left.
}

// A user who may only read the directory cannot take the lock, so cannot delay a run: neither
// with a lock on the directory itself nor on the lock file.
TEST_F(PosixPlatformTest, AReaderCannotTakeTheLock) {
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(0, flock(dir, LOCK_EX));
  int waited = 0;
  PosixPlatform platform;
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  CommitResult result = platform.CommitSet(SmallSet(), [&] { ++waited; });
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(0, waited);
  close(dir);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user who may only read";
  ASSERT_EQ(0, chmod(".", 0755));
  const std::string reader = InChild([&] {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return std::string("setuid failed");
    }
    PosixFileSystem fs;
    FsHandle handle = kNoHandle, lock = kNoHandle;
    if (!fs.OpenCurrentDir(&handle).ok()) return std::string("cannot open");
    return fs.Lock(handle, &lock).reason();
  });
  EXPECT_EQ("Permission denied", reader);
}

// What a reader tells of the lock: a lock file nobody holds (one a run is making or removing
// just now) is free, not a sign of a run it cannot see; only one it may not open is untold.
TEST_F(PosixPlatformTest, AReaderTellsAFreeAHeldAndAnUntestableLockApart) {
  auto tell = [](bool as_nobody) {
    return InChild([as_nobody] {
      if (as_nobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        return std::string("setuid failed");
      }
      PosixFileSystem fs;
      FsHandle handle = kNoHandle;
      if (!fs.OpenCurrentDir(&handle).ok()) return std::string("cannot open");
      switch (fs.TestLock(handle)) {
        case LockState::kFree:
          return std::string("free");
        case LockState::kHeld:
          return std::string("held");
        case LockState::kUntold:
          return std::string("untold");
      }
      return std::string();
    });
  };
  EXPECT_EQ("free", tell(false));
  const int left = open(kLockFileName, O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_LE(0, left);
  close(left);
  EXPECT_EQ("free", tell(false));
  {
    PosixPlatform reader;
    ASSERT_TRUE(reader.OpenInstallDirToRead().ok());
    EXPECT_FALSE(reader.RunMayBeInProgress());
  }
  ASSERT_EQ(0, unlink(kLockFileName));

  PosixFileSystem fs;
  FsHandle dir = kNoHandle, lock = kNoHandle;
  ASSERT_TRUE(fs.OpenCurrentDir(&dir).ok());
  ASSERT_TRUE(fs.Lock(dir, &lock).ok());
  EXPECT_EQ("held", tell(false));
  // One who may not open the lock file: another user, to root; to anyone else, themselves once
  // the file is closed to its owner.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chmod(".", 0755));
    EXPECT_EQ("untold", tell(true));
  } else {
    ASSERT_EQ(0, chmod(kLockFileName, 0));
    EXPECT_EQ("untold", tell(false));
  }
  fs.Unlock(dir, lock);
  fs.Close(dir);
  EXPECT_EQ("free", tell(false));
}

TEST_F(PosixPlatformTest, RefusesADirectoryTheUserMayNotWrite) {
  const std::string result = InChild([&] {
    if (geteuid() == 0) {
      if (chown(".", 0, 0) != 0 || chmod(".", 0755) != 0) return std::string("setup failed");
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return std::string("setuid failed");
    } else if (chmod(".", 0555) != 0) {
      return std::string("setup failed");
    }
    PosixPlatform platform;
    return platform.OpenInstallDir().ToString();
  });
  chmod(".", 0755);
  // Named by its path, not as "the current directory".
  EXPECT_EQ("cannot write in '" + fs::current_path().string() + "': Permission denied", result);
}

}  // namespace

namespace {

// Reading back through the installation directory: regular files only, no link at any
// component, and a size limit.
TEST_F(PosixPlatformTest, ReadsBackOnlyRegularFilesThroughNoLink) {
  ASSERT_EQ("", Commit(SmallSet()));
  fs::create_directory("elsewhere");
  Put("elsewhere/test1.wo", "outside");
  fs::create_directory_symlink("elsewhere", "linked");
  fs::create_symlink("zarnagent.cfg", "config-link");
  mkfifo("fifo", 0600);
  Put("workorder/.zarn-setup-a1B2c3", "left");
  Put("workorder/.zarn-setup-notes", "not ours");
  PosixPlatform platform;
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  using Outcome = FileReading::Outcome;
  static const struct {
    RelativePath path;
    Outcome outcome;
    std::string text;  // The contents, or the failure.
  } kRows[] = {
      {{"zarnagent.cfg"}, Outcome::kRead, "config\r\n"},
      {{"workorder", "test2.wo"}, Outcome::kRead, "two\r\n"},
      {{"absent.cfg"}, Outcome::kMissing, ""},
      {{"absent", "test1.wo"}, Outcome::kMissing, ""},
      {{"config-link"},
       Outcome::kFailed,
       "cannot read 'config-link': Is a symbolic link, which is not followed"},
      {{"linked", "test1.wo"},
       Outcome::kFailed,
       "cannot read 'linked/test1.wo': Is a symbolic link, which is not followed"},
      {{"zarnagent.cfg", "x"}, Outcome::kFailed, "cannot read 'zarnagent.cfg/x': Not a directory"},
      {{"workorder"}, Outcome::kFailed, "cannot read 'workorder': Is a directory"},
      {{"fifo"}, Outcome::kFailed, "cannot read 'fifo': Not a regular file"},
  };
  for (const auto& row : kRows) {
    const FileReading reading = platform.ReadInstallFile(row.path, 100);
    SCOPED_TRACE(Platform::DisplayPath(row.path));
    EXPECT_EQ(row.outcome, reading.outcome);
    EXPECT_EQ(row.text,
              row.outcome == Outcome::kFailed ? reading.failure.ToString() : reading.contents);
  }
  const FileReading too_large = platform.ReadInstallFile({"zarnagent.cfg"}, 7);
  EXPECT_EQ(Outcome::kFailed, too_large.outcome);
  EXPECT_EQ("cannot read 'zarnagent.cfg': File too large", too_large.failure.ToString());

  using Kind = EntryInfo::Kind;
  ASSERT_EQ(0, chmod("workorder/test1.wo", 0664));
  EXPECT_EQ(Kind::kDirectory, platform.InspectInstallEntry({}).kind);
  EXPECT_EQ(Kind::kDirectory, platform.InspectInstallEntry({"workorder"}).kind);
  EXPECT_EQ(Kind::kFile, platform.InspectInstallEntry({"zarnagent.cfg"}).kind);
  EXPECT_FALSE(platform.InspectInstallEntry({"zarnagent.cfg"}).others_may_write);
  EXPECT_TRUE(platform.InspectInstallEntry({"workorder", "test1.wo"}).others_may_write);
  EXPECT_EQ(Kind::kOther, platform.InspectInstallEntry({"config-link"}).kind);
  EXPECT_EQ(Kind::kOther, platform.InspectInstallEntry({"linked"}).kind);
  EXPECT_EQ(Kind::kOther, platform.InspectInstallEntry({"linked", "test1.wo"}).kind);
  EXPECT_EQ(Kind::kOther, platform.InspectInstallEntry({"fifo"}).kind);
  EXPECT_EQ(Kind::kMissing, platform.InspectInstallEntry({"absent"}).kind);
  // Where a link leads is told, and nothing more.
  fs::create_symlink("absent", "nowhere");
  fs::create_symlink("loop", "loop");
  EXPECT_TRUE(platform.InspectInstallEntry({"linked"}).leads_to_directory);
  for (const char* link : {"config-link", "nowhere", "loop"}) {
    SCOPED_TRACE(link);
    const EntryInfo info = platform.InspectInstallEntry({link});
    EXPECT_TRUE(info.link);
    EXPECT_FALSE(info.leads_to_directory);
    EXPECT_EQ(std::string(link) == "loop" ? "Too many levels of symbolic links" : "",
              info.follow_failure);
  }
  EXPECT_FALSE(platform.InspectInstallEntry({"workorder"}).leads_to_directory);

  EXPECT_EQ(std::vector<std::string>{".zarn-setup-a1B2c3"}, platform.ListLeftovers({"workorder"}));
  EXPECT_EQ(std::vector<std::string>{}, platform.ListLeftovers({}));
  EXPECT_EQ(std::vector<std::string>{}, platform.ListLeftovers({"linked"}));
}

}  // namespace
