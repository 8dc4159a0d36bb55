#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// An unprivileged user for the cases that root would get through.
constexpr uid_t kNobody = 65534;

class PosixPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "zarn-platform-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(name.data()));
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  static void Put(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static mode_t Mode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  // Every name in `dir`, sorted: a temporary file left behind shows here.
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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
  PosixPlatform platform_;
};

TEST_F(PosixPlatformTest, WriteFileCreatesAndReplacesWhole) {
  const mode_t mask = umask(0);
  umask(mask);
  const std::string path = Path("zarnagent.cfg");
  ASSERT_TRUE(platform_.WriteFile(path, "first\r\nsecond\r\n").ok());
  EXPECT_EQ("first\r\nsecond\r\n", Read(path));
  EXPECT_EQ(0666 & ~mask, Mode(path));

  ASSERT_TRUE(platform_.WriteFile(path, "x").ok());
  EXPECT_EQ("x", Read(path));
  ASSERT_TRUE(platform_.WriteFile(path, "").ok());
  EXPECT_EQ("", Read(path));
  EXPECT_EQ(std::vector<std::string>{"zarnagent.cfg"}, Names(dir_));
}

TEST_F(PosixPlatformTest, WriteFileKeepsPermissionBitsAndOwner) {
  for (mode_t mode : {0600, 0640, 0444, 0604, 02750}) {
    const std::string path = Path("kept.cfg");
    Put(path, "old contents");
    ASSERT_EQ(0, chmod(path.c_str(), mode));
    // Root writes to a read-only file as a plain open would; see the unprivileged case below.
    if (geteuid() != 0 && (mode & 0200) == 0) continue;
    ASSERT_TRUE(platform_.WriteFile(path, "new").ok()) << std::oct << mode;
    EXPECT_EQ("new", Read(path)) << std::oct << mode;
    EXPECT_EQ(mode, Mode(path)) << std::oct << mode;
  }
  if (geteuid() == 0) {
    // Replaced by root, another user's file stays theirs.
    const std::string path = Path("owned.cfg");
    Put(path, "old contents");
    ASSERT_EQ(0, chown(path.c_str(), kNobody, kNobody));
    ASSERT_EQ(0, chmod(path.c_str(), 06750));
    ASSERT_TRUE(platform_.WriteFile(path, "new").ok());
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(kNobody, info.st_uid);
    EXPECT_EQ(kNobody, info.st_gid);
    EXPECT_EQ(06750u, info.st_mode & 07777);
  }
}

TEST_F(PosixPlatformTest, WriteFileReplacesWhatALinkPointsTo) {
  fs::create_directory(dir_ / "real");
  Put(Path("real/target.cfg"), "old contents, longer than the new");
  static const struct {
    std::string link;
    std::string points_to;  // Relative to the temporary directory, or absolute when it begins "/".
    std::string replaced;   // The file that gets the contents.
  } kRows[] = {
      {"relative.cfg", "real/target.cfg", "real/target.cfg"},
      {"absolute.cfg", "/real/target.cfg", "real/target.cfg"},
      {"chain.cfg", "relative.cfg", "real/target.cfg"},
      {"real/up.cfg", "../outside.cfg", "outside.cfg"},
      // A link to nothing yet: the file it names is created, as a plain open would.
      {"dangling.cfg", "real/missing.cfg", "real/missing.cfg"},
  };
  for (const auto& row : kRows) {
    const std::string points_to =
        row.points_to.front() == '/' ? dir_.string() + row.points_to : row.points_to;
    fs::create_symlink(points_to, dir_ / row.link);
    ASSERT_TRUE(platform_.WriteFile(Path(row.link), "via " + row.link).ok()) << row.link;
    EXPECT_TRUE(fs::is_symlink(dir_ / row.link)) << row.link;
    EXPECT_EQ(points_to, fs::read_symlink(dir_ / row.link).string()) << row.link;
    EXPECT_EQ("via " + row.link, Read(Path(row.replaced))) << row.link;
  }
  EXPECT_EQ((std::vector<std::string>{"absolute.cfg", "chain.cfg", "dangling.cfg", "outside.cfg",
                                      "real", "relative.cfg"}),
            Names(dir_));
  EXPECT_EQ((std::vector<std::string>{"missing.cfg", "target.cfg", "up.cfg"}),
            Names(dir_ / "real"));
}

TEST_F(PosixPlatformTest, WriteFileFailureNamesPathAndReasonAndChangesNothing) {
  fs::create_directory(dir_ / "zarnagent.cfg");
  Put(Path("zarnagent.cfg/inside"), "kept");
  Put(Path("plain"), "kept");
  fs::create_symlink("zarnagent.cfg", dir_ / "link-to-dir.cfg");
  fs::create_symlink("link-loop.cfg", dir_ / "link-loop.cfg");
  static const struct {
    std::string name;
    std::string reason;
  } kRows[] = {
      {"zarnagent.cfg", "Is a directory"},
      {"link-to-dir.cfg", "Is a directory"},
      {"link-loop.cfg", "Too many levels of symbolic links"},
      {"missing/test1.wo", "No such file or directory"},
      {"plain/test1.wo", "Not a directory"},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ("cannot write '" + Path(row.name) + "': " + row.reason,
              platform_.WriteFile(Path(row.name), "new").ToString());
  }
  EXPECT_EQ(
      (std::vector<std::string>{"link-loop.cfg", "link-to-dir.cfg", "plain", "zarnagent.cfg"}),
      Names(dir_));
  EXPECT_EQ(std::vector<std::string>{"inside"}, Names(dir_ / "zarnagent.cfg"));
  EXPECT_EQ("kept", Read(Path("plain")));
}

TEST_F(PosixPlatformTest, WriteFileLeavesAFileTheUserMayNotWrite) {
  const std::string path = Path("zarnagent.cfg");
  Put(path, "old contents");
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  // The directory is the user's own, so only the file's permission stands in the way.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(dir_.c_str(), kNobody, kNobody));
  } else {
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
  }
  const std::string result = InChild([&] {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      return std::string("could not drop to an unprivileged user");
    }
    return platform_.WriteFile(path, "new").ToString();
  });
  EXPECT_EQ("cannot write '" + path + "': Permission denied", result);
  EXPECT_EQ("old contents", Read(path));
  EXPECT_EQ(std::vector<std::string>{"zarnagent.cfg"}, Names(dir_));
}

TEST_F(PosixPlatformTest, WriteFileCutShortByAFileSizeLimitLeavesTheOldFile) {
  const std::string path = Path("zarnagent.cfg");
  Put(path, "old contents");
  const std::string result = InChild([&] {
    // The platform itself keeps the signal from ending the process.
    signal(SIGXFSZ, SIG_DFL);
    PosixPlatform platform;
    struct rlimit limit = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return platform.WriteFile(path, std::string(1000, 'x')).ToString();
  });
  EXPECT_EQ("cannot write '" + path + "': File too large", result);
  EXPECT_EQ("old contents", Read(path));
  EXPECT_EQ(std::vector<std::string>{"zarnagent.cfg"}, Names(dir_));
}

TEST_F(PosixPlatformTest, MakeDirAcceptsAnExistingDirectoryOnly) {
  fs::create_directory(dir_ / "existing");
  Put(Path("existing/file"), "kept");
  fs::create_directory_symlink("existing", dir_ / "link");
  Put(Path("plain"), "kept");
  static const struct {
    std::string name;
    std::string failure;  // Empty for success.
  } kRows[] = {
      {"new", ""},
      {"new/child", ""},
      {"existing", ""},
      {"link", ""},
      {"plain", "Not a directory"},
      {"missing/child", "No such file or directory"},
  };
  for (const auto& row : kRows) {
    const Status status = platform_.MakeDir(Path(row.name));
    if (row.failure.empty()) {
      EXPECT_TRUE(status.ok()) << status.ToString();
      EXPECT_TRUE(fs::is_directory(dir_ / row.name)) << row.name;
    } else {
      EXPECT_EQ("cannot create directory '" + Path(row.name) + "': " + row.failure,
                status.ToString());
    }
  }
  EXPECT_EQ(std::vector<std::string>{"file"}, Names(dir_ / "existing"));
  EXPECT_EQ("kept", Read(Path("plain")));
}

}  // namespace
