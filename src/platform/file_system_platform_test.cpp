// Saving a file outside the installation on this system's primitives, failing on demand: the
// path taken one component at a time, and every primitive failing at every call of a save.

#include "platform/file_system_platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/commit.h"
#include "platform/fake_failing_file_system.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// <dir>/real/answers.txt holding "old", and on POSIX <dir>/link, a link of the user's own to
// <dir>/real, through which the answers are saved.
class SaveFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      dir_ = fs::temp_directory_path() / ("zarn-save-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Plant() {
    fs::remove_all(dir_ / "real");
    fs::create_directory(dir_ / "real");
    std::ofstream(dir_ / "real" / "answers.txt", std::ios::binary) << "old";
    if (Links() && !fs::is_symlink(fs::symlink_status(dir_ / "link"))) {
      fs::create_directory_symlink(dir_ / "real", dir_ / "link");
    }
  }
  static bool Links() { return Platform::kSeparator == '/'; }
  std::string Path() const { return (dir_ / (Links() ? "link" : "real") / "answers.txt").string(); }

  // Opens and saves "new" with `fault` injected; every failure, one a line.
  std::string Save(const std::pair<std::string, int>& fault, FailingFileSystem* counted) {
    auto failing = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    if (fault.second > 0) failing->FailAt(fault.first, fault.second);
    FailingFileSystem* calls = failing.get();
    std::string texts;
    {
      FileSystemPlatform platform(std::move(failing));
      if (Status opened = platform.OpenSaveFile(Path()); !opened.ok()) {
        texts = opened.ToString() + "\n";
      } else {
        for (const Status& failure : platform.SaveFile("new")) texts += failure.ToString() + "\n";
      }
      if (counted != nullptr) counted->calls = calls->calls;
    }
    return texts;
  }

  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_ / "real")) {
      const std::string name = entry.path().filename().string();
      if (IsTempName(name)) found.push_back(name);
    }
    return found;
  }

  fs::path dir_;
};

// The old answers stay whole and the failure is named, or the new ones are in place and only
// what follows the rename failed; no temporary file is left that is not named.
TEST_F(SaveFileTest, AnyPrimitiveFailingAtAnyCallLosesNothing) {
  Plant();
  FailingFileSystem counted(nullptr);
  ASSERT_EQ("", Save({"", 0}, &counted));
  ASSERT_EQ("new", Read(dir_ / "real" / "answers.txt"));
  ASSERT_EQ(1, counted.calls["Rename"]);
  const std::string injected = std::strerror(EIO);
  for (const auto& [primitive, count] : counted.calls) {
    for (int nth = 1; nth <= count; ++nth) {
      const std::string row = primitive + " #" + std::to_string(nth);
      Plant();
      const std::string texts = Save({primitive, nth}, nullptr);
      const std::string held = Read(dir_ / "real" / "answers.txt");
      if (held == "new") {
        EXPECT_TRUE(texts.empty() || texts.starts_with("cannot flush '") ||
                    texts.starts_with("cannot remove '"))
            << row << ": " << texts;
      } else {
        EXPECT_EQ("old", held) << row;
        EXPECT_NE(std::string::npos, texts.find(injected)) << row << ": " << texts;
      }
      for (const std::string& temporary : Temporaries()) {
        EXPECT_NE(std::string::npos, texts.find(temporary)) << row << ": " << temporary;
      }
    }
  }
}

// A link on the way is followed only when it is the user's or root's; anything but a regular
// file where the answers go is refused before anything is written.
TEST_F(SaveFileTest, RefusesAnotherUsersLinkAndWhatIsNoRegularFile) {
  if (!Links()) GTEST_SKIP() << "symbolic links";
  Plant();
  fs::create_directory(dir_ / "real" / "sub");
  const std::string link = (dir_ / "link").string();
  const std::string real = (dir_ / "real").string();
  const struct {
    std::string path;
    bool others_link;  // The link is another user's.
    std::string said;
  } kRows[] = {
      {link + "/answers.txt", true,
       "cannot enter directory '" + link +
           "': Is a symbolic link owned by another user, which is not followed"},
      {link, true,
       "cannot enter directory '" + link +
           "': Is a symbolic link owned by another user, which is not followed"},
      {link + "/sub", false, "cannot write '" + link + "/sub': Is a directory"},
      // Past a link, what the link leads to is named, as --directory names it.
      {link + "/none/answers.txt", false,
       "cannot enter directory '" + real + "/none': No such file or directory"},
      {link + "/answers.txt/x", false,
       "cannot enter directory '" + real + "/answers.txt': Not a directory"},
  };
  for (const auto& row : kRows) {
    auto failing = std::make_unique<FailingFileSystem>(NewSystemFileSystem());
    if (row.others_link) failing->owners["link"] = 4242;
    FileSystemPlatform platform(std::move(failing));
    EXPECT_EQ(row.said, platform.OpenSaveFile(row.path).ToString()) << row.path;
  }
  EXPECT_EQ("old", Read(dir_ / "real" / "answers.txt"));
}

}  // namespace
