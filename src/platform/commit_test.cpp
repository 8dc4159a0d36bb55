// The commit on this system's primitives, failing on demand: every primitive failing at every
// call of a run, and every pair of a failed rename and a failed put-back, as any user.

#include "platform/commit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "platform/fake_failing_file_system.h"
#include "platform/file_system_platform.h"

namespace fs = std::filesystem;

namespace {

const std::string kInjected = std::strerror(EIO);

// `text` as this system gives it: each "/" between the parts of a path as the platform shows it,
// and the system's words for the injected failure.
std::string Shown(const std::string& text) {
  const std::string kWritten = "Input/output error";
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, kWritten.size(), kWritten) == 0) {
      shown += kInjected;
      i += kWritten.size() - 1;
    } else {
      shown += text[i] == '/' ? Platform::kSeparator : text[i];
    }
  }
  return shown;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void Put(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// The set of a run; `version` tells two runs' contents apart.
InstallSet Set(const std::string& version) {
  InstallSet set;
  set.AddFile({"zarnagent.cfg"}, "config " + version + "\r\n", /*keep_backup=*/true);
  set.AddFile({"SendToTovakServer.cfg"}, "pairing " + version + "\r\n");
  set.AddDirectory({"log"});
  set.AddDirectory({"inbox"});
  set.AddDirectory({"inbox", "PARTNER"});
  set.AddDirectory({"workorder"});
  set.AddFile({"workorder", "test1.wo"}, "one " + version + "\r\n");
  set.AddFile({"workorder", "test2.wo"}, "two " + version + "\r\n");
  return set;
}

const char* const kFiles[] = {"zarnagent.cfg", "SendToTovakServer.cfg", "workorder/test1.wo",
                              "workorder/test2.wo"};

// Runs in a fresh directory, made the current one: the platform works relative to it.
class CommitTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      dir_ = fs::temp_directory_path() / ("zarn-commit-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // An installation of the old set, its configuration edited by hand (so that the new run keeps
  // a backup), and a stranger's file with our temporary pattern in the inbox.
  void PlantOldSet() {
    fs::current_path(previous_);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::current_path(dir_);
    ASSERT_TRUE(Commit(Set("old"), nullptr).failures.empty());
    Put("zarnagent.cfg", "edited\r\n");
  }

  // Commits `set` with `faults` (primitive, nth call) injected.
  static CommitResult Commit(const InstallSet& set, FailingFileSystem* counted,
                             const std::vector<std::pair<std::string, int>>& faults = {}) {
    auto fs = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    for (const auto& [primitive, nth] : faults) fs->FailAt(primitive, nth);
    FailingFileSystem* failing = fs.get();
    FileSystemPlatform platform(std::move(fs));
    CommitResult result;
    if (Status opened = platform.OpenInstallDir(); !opened.ok()) {
      result.failures.push_back(opened);
      return result;
    }
    result = platform.CommitSet(set, [] {});
    if (counted != nullptr) counted->calls = failing->calls;
    return result;
  }

  // Every temporary name below the installation directory.
  static std::vector<std::string> Temporaries() {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      if (IsTempName(entry.path().filename().string())) {
        found.push_back(entry.path().lexically_relative(".").string());
      }
    }
    return found;
  }

  static std::string Texts(const CommitResult& result) {
    std::string texts;
    for (const Status& failure : result.failures) texts += failure.ToString() + "\n";
    return texts;
  }

  fs::path dir_;
  fs::path previous_;
};

// What each of the set's files holds: "old", "new", or "edited" (the configuration before).
std::string Holds(const std::string& file) {
  const std::string contents = Read(file);
  if (contents == "edited\r\n") return "edited";
  if (contents.find(" new\r\n") != std::string::npos) return "new";
  if (contents.find(" old\r\n") != std::string::npos) return "old";
  return "other: " + contents;
}

// Every primitive failing at every one of its calls in a run: the old set stays whole and every
// failure is named, or the new set is whole and only flushes or removals failed, or a put-back
// failed and every old file not in place is kept under the printed name. No temporary file is
// left that is not named.
TEST_F(CommitTest, AnyPrimitiveFailingAtAnyCallLosesNothing) {
  PlantOldSet();
  FailingFileSystem counted(nullptr);
  ASSERT_EQ("", Texts(Commit(Set("new"), &counted)));
  ASSERT_GT(counted.calls["Rename"], 3);
  for (const auto& [primitive, count] : counted.calls) {
    for (int nth = 1; nth <= count; ++nth) {
      const std::string row = primitive + " #" + std::to_string(nth);
      PlantOldSet();
      const CommitResult result = Commit(Set("new"), nullptr, {{primitive, nth}});
      const std::string texts = Texts(result);
      std::map<std::string, std::string> held;
      for (const char* file : kFiles) held[file] = Holds(file);
      const bool all_new = std::all_of(held.begin(), held.end(),
                                       [](const auto& file) { return file.second == "new"; });
      if (all_new) {
        // Only what comes after the renames may have failed.
        std::istringstream lines(texts);
        for (std::string line; std::getline(lines, line);) {
          EXPECT_TRUE(line.starts_with("cannot flush '") || line.starts_with("cannot remove '"))
              << row << ": " << line;
        }
        EXPECT_EQ("edited\r\n", Read("zarnagent.cfg.bak")) << row;
      } else if (!result.mixed) {
        EXPECT_NE("", texts) << row;
        EXPECT_EQ("edited", held["zarnagent.cfg"]) << row;
        for (const char* file : kFiles) {
          if (std::string(file) != "zarnagent.cfg") {
            EXPECT_EQ("old", held[file]) << row << file;
          }
        }
        EXPECT_FALSE(fs::exists("zarnagent.cfg.bak")) << row;
        EXPECT_TRUE(result.backups.empty()) << row;
      } else {
        for (const KeptFile& kept : result.kept) {
          EXPECT_EQ(kept.file == "zarnagent.cfg" ? "edited" : "old", Holds(kept.kept_as)) << row;
        }
      }
      if (!texts.empty()) {
        EXPECT_NE(std::string::npos, texts.find(kInjected)) << row;
      }
      for (const std::string& temporary : Temporaries()) {
        EXPECT_NE(std::string::npos, texts.find("cannot remove '" + temporary + "'"))
            << row << ": " << temporary;
      }
    }
  }
}

// A rename refused late, then a put-back refused too: nothing more is removed, and every old
// file not back in its place is kept under a name that is given.
TEST_F(CommitTest, AFailedPutBackKeepsEveryOldFileUnderAGivenName) {
  // The renames in order: the backup is a link, so the four files are renames 1 to 4, and the
  // put-backs follow, newest first.
  static const struct {
    int failed_rename;
    int failed_put_back;  // Of the file renamed as this one; 0 for none.
    std::string failures;
    std::vector<KeptFile> kept;
  } kRows[] = {
      {1, 0, "cannot replace 'zarnagent.cfg': Input/output error\n", {}},
      {3, 0, "cannot replace 'workorder/test1.wo': Input/output error\n", {}},
      {2,
       1,
       "cannot replace 'SendToTovakServer.cfg': Input/output error\n"
       "cannot put back 'zarnagent.cfg': Input/output error\n",
       {{"zarnagent.cfg", "zarnagent.cfg.bak"}}},
      {4,
       2,
       "cannot replace 'workorder/test2.wo': Input/output error\n"
       "cannot put back 'SendToTovakServer.cfg': Input/output error\n",
       {{"SendToTovakServer.cfg", "SendToTovakServer.cfg.bak"}}},
      {4,
       3,
       "cannot replace 'workorder/test2.wo': Input/output error\n"
       "cannot put back 'workorder/test1.wo': Input/output error\n",
       {{"workorder/test1.wo", "workorder/test1.wo.bak"}}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message()
                 << "rename " << row.failed_rename << ", put-back " << row.failed_put_back);
    PlantOldSet();
    std::vector<std::pair<std::string, int>> faults = {{"Rename", row.failed_rename}};
    if (row.failed_put_back != 0) {
      faults.emplace_back("Rename", 2 * row.failed_rename - row.failed_put_back);
    }
    const CommitResult result = Commit(Set("new"), nullptr, faults);
    EXPECT_EQ(Shown(row.failures), Texts(result));
    EXPECT_EQ(row.failed_put_back != 0, result.mixed);
    ASSERT_EQ(row.kept.size(), result.kept.size());
    for (size_t i = 0; i < row.kept.size(); ++i) {
      EXPECT_EQ(Shown(row.kept[i].file), result.kept[i].file);
      EXPECT_EQ(Shown(row.kept[i].kept_as), result.kept[i].kept_as);
    }
    for (size_t i = 0; i < std::size(kFiles); ++i) {
      const bool stays_new = static_cast<int>(i) + 1 == row.failed_put_back;
      const std::string old = i == 0 ? "edited" : "old";
      EXPECT_EQ(stays_new ? "new" : old, Holds(kFiles[i])) << kFiles[i];
    }
    for (const KeptFile& kept : result.kept) {
      EXPECT_EQ(kept.file == "zarnagent.cfg" ? "edited" : "old", Holds(kept.kept_as));
    }
    EXPECT_EQ(std::vector<std::string>{}, Temporaries());
  }
}

// A new file that cannot be removed again is said, and the set is mixed; nothing old is lost.
TEST_F(CommitTest, ANewFileThatCannotBeRemovedAgainLeavesTheSetMixed) {
  const CommitResult result = Commit(Set("new"), nullptr, {{"Rename", 2}, {"Unlink", 1}});
  EXPECT_EQ(Shown("cannot replace 'SendToTovakServer.cfg': Input/output error\n"
                  "cannot put back 'zarnagent.cfg': Input/output error\n"),
            Texts(result));
  EXPECT_TRUE(result.mixed);
  EXPECT_TRUE(result.kept.empty());
  EXPECT_EQ("new", Holds("zarnagent.cfg"));
  EXPECT_FALSE(fs::exists("SendToTovakServer.cfg"));
  EXPECT_EQ(std::vector<std::string>{}, Temporaries());
}

TEST_F(CommitTest, SaysWhatItDidToEachEntry) {
  CommitResult result = Commit(Set("old"), nullptr);
  ASSERT_EQ("", Texts(result));
  using A = EntryAction;
  EXPECT_EQ((std::vector<A>{A::kCreate, A::kCreate, A::kCreate, A::kCreate, A::kCreate, A::kCreate,
                            A::kCreate, A::kCreate}),
            result.actions);
  InstallSet set = Set("old");
  set.entries[1].contents = "pairing changed\r\n";
  fs::remove("workorder/test2.wo");
  result = Commit(set, nullptr);
  ASSERT_EQ("", Texts(result));
  EXPECT_EQ((std::vector<A>{A::kUnchanged, A::kReplace, A::kUnchanged, A::kUnchanged, A::kUnchanged,
                            A::kUnchanged, A::kUnchanged, A::kCreate}),
            result.actions);
}

// No backup is ever overwritten: the old configuration goes to the first backup name that is
// free or already holds its bytes.
TEST_F(CommitTest, KeepsTheBackupUnderTheFirstFreeNameOrOneHoldingItsBytes) {
  static const struct {
    const char* name;
    std::map<std::string, std::string> planted;  // Besides zarnagent.cfg, "edited\r\n".
    std::string backup;
  } kRows[] = {
      {"none yet", {}, "zarnagent.cfg.bak"},
      {"an older one", {{"zarnagent.cfg.bak", "older"}}, "zarnagent.cfg.bak.1"},
      {"two older ones",
       {{"zarnagent.cfg.bak", "older"}, {"zarnagent.cfg.bak.1", "oldest"}},
       "zarnagent.cfg.bak.2"},
      {"the same bytes", {{"zarnagent.cfg.bak", "edited\r\n"}}, "zarnagent.cfg.bak"},
      {"a gap",
       {{"zarnagent.cfg.bak", "older"}, {"zarnagent.cfg.bak.2", "x"}},
       "zarnagent.cfg.bak.1"},
      {"a hard link of the configuration", {{"zarnagent.cfg.bak", ""}}, "zarnagent.cfg.bak"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    PlantOldSet();
    for (const auto& [name, contents] : row.planted) {
      if (std::string(row.name) == "a hard link of the configuration") {
        fs::create_hard_link("zarnagent.cfg", name);
      } else {
        Put(name, contents);
      }
    }
    const CommitResult result = Commit(Set("new"), nullptr);
    ASSERT_EQ("", Texts(result));
    EXPECT_EQ(std::vector<std::string>{row.backup}, KeptNames(result.backups));
    EXPECT_EQ("edited\r\n", Read(row.backup));
    for (const auto& [name, contents] : row.planted) {
      if (name != row.backup) {
        EXPECT_EQ(contents, Read(name)) << name;
      }
    }
    EXPECT_EQ("new", Holds("zarnagent.cfg"));
    EXPECT_EQ(std::vector<std::string>{}, Temporaries());
  }
}

// Where the target is already a second link of the staged file (made by someone in between), the
// rename does nothing; the temporary name goes all the same.
TEST_F(CommitTest, ARenameOntoASecondLinkOfTheFileLeavesNoTemporaryName) {
  class Linking : public FailingFileSystem {
   public:
    Linking() : FailingFileSystem(NewSystemFileSystem()) {}
    FsError Rename(FsHandle dir, const std::string& from, const std::string& to) override {
      FailingFileSystem::Unlink(dir, to);
      FailingFileSystem::Link(dir, from, to);
      return FailingFileSystem::Rename(dir, from, to);
    }
  };
  PlantOldSet();
  FileSystemPlatform platform(std::make_unique<Linking>());
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  const CommitResult result = platform.CommitSet(Set("new"), [] {});
  EXPECT_EQ("", Texts(result));
  for (const char* file : kFiles) EXPECT_EQ("new", Holds(file)) << file;
  EXPECT_EQ(std::vector<std::string>{}, Temporaries());
}

// The clean-up removes only what this program left: regular files of exactly its pattern, owned
// by the user who runs it, or by the installation's owner when the run gives its entries to that
// owner (an administrator's run, whose killed predecessor gave them away). Owners are played by
// the seam, so this runs as any user.
TEST_F(CommitTest, LeftoversAreRemovedOnlyWhenThisProgramsOwn) {
  constexpr uint64_t kInstallationOwner = 4242;
  constexpr uint64_t kStranger = 5555;
  static const struct {
    const char* name;
    std::optional<uint64_t> owner;  // Nothing: the user's own.
    bool gives_away;                // The run gives its entries to kInstallationOwner.
    bool removed;
  } kRows[] = {
      {".zarn-setup-abc123", std::nullopt, false, true},
      {".zarn-setup-abc12", std::nullopt, false, false},    // One letter short.
      {".zarn-setup-abc1234", std::nullopt, false, false},  // One letter long.
      {".zarn-setup-abc12-", std::nullopt, false, false},
      {".zarn-setup-abc123", kStranger, false, false},
      {".zarn-setup-abc123", kInstallationOwner, false, false},
      {".zarn-setup-abc123", kInstallationOwner, true, true},
      {".zarn-setup-abc123", kStranger, true, false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.name << " owner " << row.owner.value_or(0)
                                    << (row.gives_away ? ", given away" : ""));
    PlantOldSet();
    Put(row.name, "a leftover, or not\n");
    auto failing = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    if (row.owner) failing->owners[row.name] = *row.owner;
    if (row.gives_away) {
      failing->gives_entries_away = true;
      failing->current_dir_owner = kInstallationOwner;
    }
    FileSystemPlatform platform(std::move(failing));
    ASSERT_TRUE(platform.OpenInstallDir().ok());
    EXPECT_EQ("", Texts(platform.CommitSet(Set("new"), [] {})));
    EXPECT_EQ(!row.removed, fs::exists(row.name));
  }
}

// A directory this run made is given its owner through a handle on it, never by name: one put in
// its place between the making and the opening (a link to somewhere else) is not followed, and
// nothing is made or given away through it.
TEST_F(CommitTest, ADirectorySwappedRightAfterItWasMadeIsNotTaken) {
  if (Platform::kSeparator != '/') GTEST_SKIP() << "directory links need privileges on Windows";
  class Swapping : public FailingFileSystem {
   public:
    explicit Swapping(fs::path elsewhere)
        : FailingFileSystem(NewSystemFileSystem()), elsewhere_(std::move(elsewhere)) {}
    FsError MakeDir(FsHandle parent, const std::string& name) override {
      FsError made = FailingFileSystem::MakeDir(parent, name);
      if (made.ok() && name == "workorder") {
        fs::remove("workorder");
        fs::create_directory_symlink(elsewhere_, "workorder");
      }
      return made;
    }

   private:
    fs::path elsewhere_;
  };
  const fs::path elsewhere = dir_.parent_path() / (dir_.filename().string() + "-elsewhere");
  fs::create_directory(elsewhere);
  FileSystemPlatform platform(std::make_unique<Swapping>(elsewhere));
  ASSERT_TRUE(platform.OpenInstallDir().ok());
  const CommitResult result = platform.CommitSet(Set("new"), [] {});
  const std::string texts = Texts(result);
  EXPECT_NE(std::string::npos, texts.find("cannot create directory 'workorder': ")) << texts;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists("zarnagent.cfg"));
  fs::remove_all(elsewhere);
}

}  // namespace
