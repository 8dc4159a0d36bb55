// How a run starts and ends: the installation directory, the completion line, the exit status.

#include <gtest/gtest.h>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// Runs the program on the standard answers and checks how a run opens and closes: the line naming
// the installation directory, the completion line, stderr and the exit status, including
// directories at the 199/200-byte limit.
const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size check comes first because the subtraction on size_t would wrap for a text shorter
  // than the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(RunOutcome, CompleteRunAnnouncesDirectoryAndCompletion) {
  TempDir dir;
  RunResult run = RunProgram(dir.path(), StandardAnswers());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(StartsWith(run.out, "\nInstalling in - " + dir.path().string() + "\n\n\n****"))
      << run.out;
  EXPECT_TRUE(EndsWith(run.out, kComplete)) << run.out;
}

TEST(RunOutcome, LastAnswerWithoutLineFeedCounts) {
  TempDir dir;
  std::string answers = StandardAnswers();
  // Drops the final line feed, so the last answer ends at end of input.
  answers.pop_back();
  RunResult run = RunProgram(dir.path(), answers);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(EndsWith(run.out, kComplete));
}

TEST(RunOutcome, InstallDirectoryUpTo199Bytes) {
  TempDir dir;
  for (size_t length : {199u, 200u}) {
    // Grow a path of exactly `length` bytes below the temporary directory.
    fs::path path = dir.path();
    while (path.string().size() < length) {
      // Leaves one byte for the separator that /= adds: from a 173-byte path toward 199, room is
      // 25.
      size_t room = length - path.string().size() - 1;
      path /= std::string(std::min<size_t>(room, 50), 'd');
    }
    ASSERT_EQ(length, path.string().size());
    fs::create_directories(path);

    RunResult run = RunProgram(path, StandardAnswers());
    if (length == 199) {
      EXPECT_TRUE(StartsWith(run.out, "\nInstalling in - " + path.string() + "\n")) << run.out;
      EXPECT_EQ("", run.err);
    } else {
      EXPECT_FALSE(StartsWith(run.out, "\nInstalling in")) << run.out;
      EXPECT_TRUE(StartsWith(run.err, "_getcwd error: Numerical result out of range\n")) << run.err;
    }
    EXPECT_TRUE(EndsWith(run.out, kComplete)) << length;
  }
}

}  // namespace
