// What another account can do to a run that reads an installation back or saves its answers:
// links put in the way of the files the program writes, files of the set grown huge, bytes that
// would act on the operator's terminal, and answers saved over the installation's own files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string kStandardFile =
    "as2-name = ACME01\n"
    "external-address = 203.0.113.5:4080\n"
    "internal-address = 192.168.1.20:4080\n"
    "notification-address = 192.168.1.20:4081\n"
    "test-server-certificate = ACME01-Tovak\n"
    "partner-certificate = ACME01-Rararar\n"
    "state-code = TX\n"
    "city = Dallas\n"
    "organization = Acme\n";

RunResult RunWith(const fs::path& dir, std::vector<std::string> args,
                  const std::string& input = "") {
  RunOptions options;
  options.args = std::move(args);
  options.input = input;
  return RunProgram(dir, options);
}

// The answers are saved through a temporary file beside the answer file. Another account that
// may write in that directory keeps putting a link to a file of root's at the temporary names;
// the program must never write through it.
TEST(SaveAnswers, NeverWritesThroughALinkAtItsTemporaryName) {
  SKIP_FOR_WINDOWS_PROGRAM("symbolic links");
  TempDir dir;
  const fs::path victim = dir.path() / "victim";
  const fs::path saved = dir.path() / "shared" / "saved.txt";
  fs::create_directories(saved.parent_path());
  fs::create_directories(dir.path() / "agent");
  WriteFile(dir.path() / "answers.txt", kStandardFile);
  WriteFile(victim, "root's own\n");

  std::atomic<bool> done = false;
  std::thread attacker([&] {
    while (!done) {
      for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string temp = saved.string() + ".zarn-tmp-" + std::to_string(attempt);
        symlink(victim.c_str(), temp.c_str());
        unlink(temp.c_str());
      }
    }
  });
  // Without care the link is written through in about a third of the runs.
  for (int run = 0; run < 40 && ReadFile(victim) == "root's own\n"; ++run) {
    RunWith(dir.path() / "agent",
            {"--dry-run", "--answers", "../answers.txt", "--save-answers", saved.string()});
  }
  done = true;
  attacker.join();
  EXPECT_EQ("root's own\n", ReadFile(victim));
}

}  // namespace
