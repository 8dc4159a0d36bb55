// The Windows program's window at its end, told apart as Wine lets a test tell it: run at a
// pseudo-terminal, Wine gives the program a console of which it is the only process, as Explorer
// does for a program double-clicked; run through cmd, the two share it, as at a command prompt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <stdexcept>

#include "program_runner.h"

namespace {

constexpr auto kWait = std::chrono::seconds(20);

// `command` on the slave side of a new pseudo-terminal, its controlling terminal.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(const std::vector<std::string>& command) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const std::string slave_name = ptsname(master_);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);
      if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      if (slave > 2) close(slave);
      close(master_);
      alarm(60);  // A run that waits forever fails the test instead of hanging it.
      std::vector<std::string> args = command;
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  ~PseudoTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Whether the text shown, without Wine's terminal controls and blanks, comes to hold `text`
  // (itself without blanks) within kWait; reading stops at the program's end.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (Shown().find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // Whether the program is still running after `ms` milliseconds.
  bool RunningAfter(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return false;
      }
      ReadSome(50);
    }
    return true;
  }

  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type at the terminal");
    }
  }

  // The exit status once the program ends within kWait; -1 when it does not, or not normally.
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!ended_ && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
      ReadSome(50);
    }
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // What the program showed, without terminal controls and blanks (Wine moves the cursor in
  // place of writing a space).
  std::string Shown() const {
    static const std::regex kControls("\x1b(\\[[0-9;?]*[A-Za-z]|\\][^\x07]*\x07)|[ \r\n]");
    return std::regex_replace(screen_, kControls, "");
  }

 private:
  bool ReadSome(int timeout_ms) {
    struct pollfd ready = {master_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string screen_;
};

const std::string kPressEnter = "PressEntertoclosethiswindow.";

TEST(ConsoleWindow, StaysOpenUntilEnterOnlyInAConsoleOfItsOwn) {
  if (!ProgramIsWindows()) {
    GTEST_SKIP() << "a terminal outlives the program: only the Windows program keeps its window";
  }
  const std::vector<std::string> command = ProgramCommand();
  const std::string exe = command.back();
  const std::vector<std::string> wine(command.begin(), command.end() - 1);

  // Alone in its console: the version, then the request, and it waits until Enter.
  std::vector<std::string> alone = command;
  alone.push_back("--version");
  PseudoTerminal own(alone);
  ASSERT_TRUE(own.WaitFor("zarn-setup" ZARN_SETUP_VERSION + kPressEnter)) << own.Shown();
  EXPECT_TRUE(own.RunningAfter(1000)) << "it did not wait for Enter";
  own.Type("\r");
  EXPECT_EQ(0, own.Finish()) << own.Shown();

  // From cmd: it shares the console, which stays open without it, and never asks.
  std::vector<std::string> from_cmd = wine;
  for (const char* word : {"cmd", "/c"}) from_cmd.push_back(word);
  from_cmd.push_back(exe);
  from_cmd.push_back("--version");
  PseudoTerminal shared(from_cmd);
  EXPECT_EQ(0, shared.Finish()) << shared.Shown();
  EXPECT_NE(std::string::npos, shared.Shown().find("zarn-setup" ZARN_SETUP_VERSION))
      << shared.Shown();
  EXPECT_EQ(std::string::npos, shared.Shown().find(kPressEnter)) << shared.Shown();
}

}  // namespace
