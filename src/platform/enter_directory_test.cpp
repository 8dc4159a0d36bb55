// EnterDirectory without making anything, as a run that must leave the disk as it is needs it.
// Making and removing directories is tested end to end (tests/directory_option_test.cpp), where
// each run is a process of its own.

#include "platform/enter_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh directory, the current one while the test runs; the old current directory comes back.
class EnterDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    started_in_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("zarn-enter-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "a/b");
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(started_in_);
    fs::remove_all(root_);
  }

  std::vector<std::string> Tree() const {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      entries.push_back(entry.path().lexically_relative(root_).generic_string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  fs::path started_in_;
  fs::path root_;
};

TEST_F(EnterDirectoryTest, LeavingMissingDirectoriesMakesNothingAndEntersNothing) {
  for (const std::string dir : {"a/b/c", "a/x/y", "x", "a/b/c/"}) {
    EnteredDirectory entered = EnterDirectory(dir, MissingDirectories::kLeave);
    EXPECT_TRUE(entered.status.ok()) << dir << entered.status.ToString();
    EXPECT_FALSE(entered.exists) << dir;
    EXPECT_TRUE(fs::equivalent(root_, fs::current_path())) << dir;
    EXPECT_EQ((std::vector<std::string>{"a", "a/b"}), Tree()) << dir;
  }
}

TEST_F(EnterDirectoryTest, LeavingMissingDirectoriesStillEntersOneThatExists) {
  EnteredDirectory entered = EnterDirectory("a/b", MissingDirectories::kLeave);
  EXPECT_TRUE(entered.status.ok()) << entered.status.ToString();
  EXPECT_TRUE(entered.exists);
  EXPECT_TRUE(fs::equivalent(root_ / "a/b", fs::current_path()));
}

// What stands in the way is said, whatever follows it, and nothing is entered.
TEST_F(EnterDirectoryTest, LeavingMissingDirectoriesSaysAFileInTheWay) {
  { std::ofstream(root_ / "a/b/file") << "x"; }
  for (const std::string dir : {"a/b/file", "a/b/file/c"}) {
    EnteredDirectory entered = EnterDirectory(dir, MissingDirectories::kLeave);
    // Named as given, up to what stands in the way.
    EXPECT_TRUE(entered.status.ToString().starts_with("cannot enter directory 'a/b/file': "))
        << dir << entered.status.ToString();
    EXPECT_TRUE(fs::equivalent(root_, fs::current_path())) << dir;
  }
}

}  // namespace
