// How a run starts and ends: the installation directory, the completion line, the exit status,
// and what an interview cut short leaves on disk (nothing).

#include <gtest/gtest.h>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kComplete = "\n\n **** Configuration Complete **** \n\n";
const std::string kInputEnded =
    "\nzarn-setup: input ended before the configuration was complete; nothing was written\n";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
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

TEST(RunOutcome, InputEndingEarlyWritesNothing) {
  const std::string answers = StandardAnswers();
  std::vector<std::string> inputs = {"", "\n\n", "AB CD\n", std::string(300, 'x')};
  // The answer set cut after each of its lines but the last.
  for (size_t end = answers.find('\n'); end + 1 < answers.size(); end = answers.find('\n', end + 1)) {
    inputs.push_back(answers.substr(0, end + 1));
  }
  for (const std::string& input : inputs) {
    TempDir dir;
    RunResult run = RunProgram(dir.path(), input);
    EXPECT_EQ(1, run.status) << input;
    EXPECT_EQ(kInputEnded, run.err) << input;
    EXPECT_FALSE(EndsWith(run.out, kComplete)) << input;
    EXPECT_TRUE(fs::is_empty(dir.path())) << input;
  }
}

TEST(RunOutcome, ClosedInputWritesNothing) {
  TempDir dir;
  RunOptions options;
  options.closed_input = true;
  RunResult run = RunProgram(dir.path(), options);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ(kInputEnded, run.err);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RunOutcome, LastAnswerWithoutLineFeedCounts) {
  TempDir dir;
  std::string answers = StandardAnswers();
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
      EXPECT_TRUE(StartsWith(run.err, "_getcwd error: Numerical result out of range\n"))
          << run.err;
    }
    EXPECT_TRUE(EndsWith(run.out, kComplete)) << length;
  }
}

}  // namespace
