#include "platform/windows_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/windows_file_system.h"
#include "platform/windows_system.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "old contents\r\n";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteAll(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// The identity of the file at `path`: a replaced file gets a new one, a file left alone keeps it.
unsigned long long FileId(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info = {};
  GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  return (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

bool HasTemporaryFile(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().wstring().rfind(L".zarn-setup-", 0) == 0) return true;
  }
  return false;
}

// A set shaped like the program's: a file in the installation directory, one below a directory
// that holds files, and leaf directories with nothing below them.
InstallSet SmallSet(const std::string& config = "config\r\n", const std::string& order = "wo\r\n") {
  InstallSet set;
  set.AddFile({"zarnagent.cfg"}, config, /*keep_backup=*/true);
  for (RelativePath dir : {RelativePath{"log"}, RelativePath{"inbox"},
                           RelativePath{"inbox", "ACME01"}, RelativePath{"workorder"}}) {
    set.AddDirectory(std::move(dir));
  }
  set.AddFile({"workorder", "test1.wo"}, order);
  return set;
}

// Each test runs in a fresh directory, made the current one, with the installation directory
// open in it. A second directory beside it stands for everything outside.
class WindowsPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    // A name no earlier run left behind: process numbers come round again.
    std::random_device random;
    do {
      base_ = fs::temp_directory_path() / ("zarn-platform-" + std::to_string(random()));
    } while (!fs::create_directory(base_));
    dir_ = base_ / L"Zarn Agent \u00c4\u00e9";
    outside_ = base_ / "outside";
    fs::create_directories(dir_);
    fs::create_directories(outside_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    platform_ = std::make_unique<WindowsPlatform>();
    ASSERT_TRUE(platform_->OpenInstallDir().ok());
  }

  void TearDown() override {
    platform_.reset();
    fs::current_path(previous_);
    // Links made on Wine's host go there too; Wine would follow them.
    if (!host_links_ || !RunOnHost(L"/bin/rm -rf \"" + HostPath(base_) + L"\"")) {
      std::error_code ignored;
      fs::remove_all(base_, ignored);
    }
  }

  CommitResult Commit(const InstallSet& set) {
    return platform_->CommitSet(set, [this] { ++waits_; });
  }

  // Makes a symbolic link, or skips the test where this system does not let us. Wine makes no
  // links of its own but shows those of its host as such: the link is made there.
  void LinkOrSkip(const fs::path& link, const fs::path& target, bool directory) {
    std::error_code error;
    if (directory) {
      fs::create_directory_symlink(target, link, error);
    } else {
      fs::create_symlink(target, link, error);
    }
    if (!error) return;
    const std::wstring host_link = HostPath(link.parent_path()) + L"/" + link.filename().wstring();
    if (!HostPath(target).empty() &&
        RunOnHost(L"/bin/ln -s \"" + HostPath(target) + L"\" \"" + host_link + L"\"")) {
      host_links_ = true;
      return;
    }
    GTEST_SKIP() << "cannot make a symbolic link here: " << error.message();
  }

  // The path on Wine's host, or empty when not under Wine.
  static std::wstring HostPath(const fs::path& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return std::wstring();
    char* name = unix_name(fs::absolute(path).c_str());
    std::wstring wide = name ? Widen(name) : std::wstring();
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
  }

  // Runs a program of Wine's host to its end.
  static bool RunOnHost(const std::wstring& command) {
    std::wstring line = L"start.exe /wait /unix " + command;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status == 0;
  }

  bool host_links_ = false;
  fs::path base_, dir_, outside_, previous_;
  std::unique_ptr<WindowsPlatform> platform_;
  int waits_ = 0;
};

TEST_F(WindowsPlatformTest, CurrentDirIsUtf8WithDriveAndBackslashesWithinItsLimit) {
  std::string expected = Narrow(fs::current_path().wstring());
  ASSERT_EQ(':', expected[1]) << expected;
  EXPECT_NE(std::string::npos, expected.find("\\Zarn Agent \xc3\x84\xc3\xa9")) << expected;

  std::string dir = "stale";
  ASSERT_TRUE(platform_->CurrentDir(&dir, expected.size()).ok());
  EXPECT_EQ(expected, dir);

  Status too_long = platform_->CurrentDir(&dir, expected.size() - 1);
  EXPECT_EQ(std::string("_getcwd error: ") + std::strerror(ERANGE), too_long.ToString());
  EXPECT_EQ("", dir);
}

TEST_F(WindowsPlatformTest, CommitMakesTheWholeSetAndLeavesUnchangedFilesAlone) {
  CommitResult first = Commit(SmallSet());
  ASSERT_TRUE(first.failures.empty()) << first.failures[0].ToString();
  EXPECT_TRUE(first.backups.empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "log"));
  EXPECT_TRUE(fs::is_directory(dir_ / "inbox" / "ACME01"));
  EXPECT_EQ("config\r\n", ReadAll(dir_ / "zarnagent.cfg"));
  EXPECT_EQ("wo\r\n", ReadAll(dir_ / "workorder" / "test1.wo"));

  const unsigned long long config_id = FileId(dir_ / "zarnagent.cfg");
  const unsigned long long order_id = FileId(dir_ / "workorder" / "test1.wo");
  CommitResult second = Commit(SmallSet("config\r\n", "new wo\r\n"));
  ASSERT_TRUE(second.failures.empty()) << second.failures[0].ToString();
  EXPECT_EQ(config_id, FileId(dir_ / "zarnagent.cfg"));
  EXPECT_NE(order_id, FileId(dir_ / "workorder" / "test1.wo"));
  EXPECT_EQ("new wo\r\n", ReadAll(dir_ / "workorder" / "test1.wo"));
  EXPECT_FALSE(fs::exists(dir_ / "zarnagent.cfg.bak"));
  EXPECT_FALSE(fs::exists(dir_ / "workorder" / "test1.wo.bak"));
  EXPECT_FALSE(HasTemporaryFile(dir_));
  EXPECT_EQ(0, waits_);
}

TEST_F(WindowsPlatformTest, AChangedFileThatKeepsABackupOverwritesNoBackup) {
  WriteAll(dir_ / "zarnagent.cfg", kOld);
  WriteAll(dir_ / "zarnagent.cfg.bak", "older\r\n");
  CommitResult result = Commit(SmallSet());
  ASSERT_TRUE(result.failures.empty()) << result.failures[0].ToString();
  EXPECT_EQ(std::vector<std::string>{"zarnagent.cfg.bak.1"}, KeptNames(result.backups));
  EXPECT_EQ("older\r\n", ReadAll(dir_ / "zarnagent.cfg.bak"));
  EXPECT_EQ(kOld, ReadAll(dir_ / "zarnagent.cfg.bak.1"));
  EXPECT_EQ("config\r\n", ReadAll(dir_ / "zarnagent.cfg"));

  result = Commit(SmallSet());
  EXPECT_TRUE(result.backups.empty());
  EXPECT_EQ(kOld, ReadAll(dir_ / "zarnagent.cfg.bak.1"));
  EXPECT_FALSE(HasTemporaryFile(dir_));

  // A directory in a backup's place is passed over, never replaced.
  fs::create_directories(dir_ / "zarnagent.cfg.bak.2");
  WriteAll(dir_ / "zarnagent.cfg", kOld + "edited\r\n");
  result = Commit(SmallSet());
  ASSERT_TRUE(result.failures.empty()) << result.failures[0].ToString();
  EXPECT_EQ(std::vector<std::string>{"zarnagent.cfg.bak.3"}, KeptNames(result.backups));
  EXPECT_EQ(kOld + "edited\r\n", ReadAll(dir_ / "zarnagent.cfg.bak.3"));
  EXPECT_TRUE(fs::is_directory(dir_ / "zarnagent.cfg.bak.2"));
}

// Each row puts something in the way of one path; the commit must name it, replace nothing and
// leave no temporary file.
TEST_F(WindowsPlatformTest, AnythingInTheWayReplacesNothing) {
  static const struct {
    const char* name;
    void (*plant)(const fs::path& dir);
    std::string failure;
  } kRows[] = {
      {"directory in a file's place",
       [](const fs::path& dir) { fs::create_directories(dir / "workorder" / "test1.wo"); },
       "cannot write 'workorder\\test1.wo': Is a directory"},
      {"plain file in a directory's place",
       [](const fs::path& dir) { WriteAll(dir / "workorder", kOld); },
       "cannot create directory 'workorder': "},
      {"read-only file",
       [](const fs::path& dir) {
         fs::create_directories(dir / "workorder");
         WriteAll(dir / "workorder" / "test1.wo", kOld);
         SetFileAttributesW((dir / "workorder" / "test1.wo").c_str(), FILE_ATTRIBUTE_READONLY);
       },
       "cannot write 'workorder\\test1.wo': "},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir_ / "workorder");
    fs::remove_all(dir_ / "zarnagent.cfg.bak");
    WriteAll(dir_ / "zarnagent.cfg", kOld);
    row.plant(dir_);

    CommitResult result = Commit(SmallSet());
    ASSERT_FALSE(result.failures.empty());
    EXPECT_EQ(0u, result.failures[0].ToString().find(row.failure)) << result.failures[0].ToString();
    EXPECT_TRUE(result.backups.empty());
    EXPECT_EQ(kOld, ReadAll(dir_ / "zarnagent.cfg"));
    EXPECT_FALSE(HasTemporaryFile(dir_));
    SetFileAttributesW((dir_ / "workorder" / "test1.wo").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(WindowsPlatformTest, LeftoversOfAKilledRunAreRemoved) {
  fs::create_directories(dir_ / "workorder");
  WriteAll(dir_ / ".zarn-setup-01ab9Z", "half");
  WriteAll(dir_ / "workorder" / ".zarn-setup-feed00", "half");
  WriteAll(dir_ / "workorder" / ".zarn-setup-notes", kOld);  // Not of the program's pattern.
  WriteAll(dir_ / "workorder" / "stranger.wo", kOld);
  ASSERT_TRUE(Commit(SmallSet()).failures.empty());
  EXPECT_FALSE(fs::exists(dir_ / ".zarn-setup-01ab9Z"));
  EXPECT_FALSE(fs::exists(dir_ / "workorder" / ".zarn-setup-feed00"));
  EXPECT_EQ(kOld, ReadAll(dir_ / "workorder" / ".zarn-setup-notes"));
  EXPECT_EQ(kOld, ReadAll(dir_ / "workorder" / "stranger.wo"));
}

TEST_F(WindowsPlatformTest, LinksAreNotFollowedWhereTheSetWrites) {
  WriteAll(outside_ / "elsewhere.cfg", kOld);
  LinkOrSkip(dir_ / "zarnagent.cfg", outside_ / "elsewhere.cfg", false);
  if (IsSkipped()) return;
  fs::create_directories(outside_ / "orders");
  LinkOrSkip(dir_ / "workorder", outside_ / "orders", true);
  if (IsSkipped()) return;
  fs::create_directories(outside_ / "inboxes");
  LinkOrSkip(dir_ / "inbox", outside_ / "inboxes", true);
  if (IsSkipped()) return;

  CommitResult result = Commit(SmallSet());
  const std::string not_followed = "Is a symbolic link, which is not followed";
  std::vector<std::string> expected = {"cannot write 'zarnagent.cfg': " + not_followed,
                                       "cannot create directory 'inbox': " + not_followed,
                                       "cannot create directory 'inbox\\ACME01': " + not_followed,
                                       "cannot create directory 'workorder': " + not_followed,
                                       "cannot write 'workorder\\test1.wo': " + not_followed};
  // Wine shows a host link to a file as the file itself: renaming over it replaces the link,
  // never the file it leads to, but it is not refused.
  if (!(GetFileAttributesW((dir_ / "zarnagent.cfg").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
    expected.erase(expected.begin());
  }
  std::vector<std::string> failures;
  for (const Status& failure : result.failures) failures.push_back(failure.ToString());
  EXPECT_EQ(expected, failures);
  EXPECT_EQ(kOld, ReadAll(outside_ / "elsewhere.cfg"));
  EXPECT_TRUE(fs::is_empty(outside_ / "orders"));
  EXPECT_TRUE(fs::is_empty(outside_ / "inboxes"));
  EXPECT_FALSE(HasTemporaryFile(base_));
}

// A directory the set only needs to exist may be a link to a directory; nothing is made in it.
TEST_F(WindowsPlatformTest, ALeafDirectoryMayBeALinkToADirectory) {
  LinkOrSkip(dir_ / "log", outside_, true);
  if (IsSkipped()) return;
  CommitResult result = Commit(SmallSet());
  EXPECT_TRUE(result.failures.empty()) << result.failures[0].ToString();
  EXPECT_TRUE(fs::is_empty(outside_));
}

// The lock of another run, held by another thread here as it would be by another process.
TEST_F(WindowsPlatformTest, ACommitWaitsForTheLockOfAnotherRun) {
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([held] {
    WindowsFileSystem fs;
    FsHandle dir = kNoHandle, lock = kNoHandle;
    if (fs.OpenCurrentDir(&dir).ok() && fs.Lock(dir, &lock).ok()) {
      SetEvent(held);
      Sleep(300);
      fs.Unlock(dir, lock);
    }
    SetEvent(held);
    if (dir != kNoHandle) fs.Close(dir);
  });
  WaitForSingleObject(held, INFINITE);
  CommitResult result = Commit(SmallSet());
  other.join();
  CloseHandle(held);
  EXPECT_TRUE(result.failures.empty()) << result.failures[0].ToString();
  EXPECT_EQ(1, waits_);
  EXPECT_EQ("config\r\n", ReadAll(dir_ / "zarnagent.cfg"));
  EXPECT_FALSE(fs::exists(dir_ / ".zarn-setup.lock"));
}

}  // namespace
