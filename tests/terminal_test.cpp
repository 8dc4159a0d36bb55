// The interview at a real terminal: a pseudo-terminal whose operator types each answer only once
// its question is on the screen, as a person does. A prompt that is not flushed before the
// program waits for its answer never shows, and fails the run here; piped input, which the other
// tests give all at once, cannot tell. Ctrl-C and Ctrl-D there end the run with nothing written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "answers.h"
#include "program_runner.h"

namespace fs = std::filesystem;

namespace {

// How long a question may take to show: far longer than the program needs, short enough that a
// prompt that never comes fails the test in good time.
constexpr auto kPromptWait = std::chrono::seconds(10);

// The program on the slave side of a new pseudo-terminal, as its controlling terminal and in its
// foreground process group, so that Ctrl-C and Ctrl-D act as at a console.
class Terminal {
 public:
  explicit Terminal(const fs::path& cwd) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    const std::string slave_name = ptsname(master_);
    const std::string program = ProgramFile();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);
      if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      if (slave > 2) close(slave);
      close(master_);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        signal(signal_number, SIG_DFL);
      }
      alarm(30);  // A run that waits forever fails the test instead of hanging it.
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~Terminal() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads what the program shows until the screen holds exactly `expected`, and reports whether
  // it came within kPromptWait. The terminal's CR LF is shown as the program's LF.
  bool WaitFor(const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + kPromptWait;
    while (screen_ != expected) {
      // More, or other, than expected will not turn into it.
      if (!expected.starts_with(screen_)) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // Types `keys` at the terminal.
  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type at the terminal");
    }
  }

  // Reads the rest of what the program shows and waits for its end.
  RunResult Finish() {
    while (ReadSome(static_cast<int>(kPromptWait.count() * 1000))) {
    }
    RunResult result;
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
    waited_ = true;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    result.out = screen_;
    return result;
  }

  const std::string& screen() const { return screen_; }

 private:
  // Appends what arrives within `timeout_ms` to the screen; false at its end (the program has
  // closed the terminal) or when nothing came.
  bool ReadSome(int timeout_ms) {
    struct pollfd ready = {master_, POLLIN, 0};
    int polled;
    do {
      polled = poll(&ready, 1, timeout_ms);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the last descriptor of the slave side is closed.
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\r') continue;
      screen_ += buffer[i];
    }
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::string screen_;
};

// The standard interview as piped, cut after each prompt: the text that must be on the screen
// before each answer is typed, and the rest after the last one.
std::vector<std::string> ScreensBeforeEachAnswer(const fs::path& dir) {
  std::string text = ReadFixture("standard_interview.txt");
  const std::string placeholder = "{installDir}";
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), dir.string());
  }
  std::vector<std::string> parts;
  for (size_t start = 0, end; start < text.size(); start = end) {
    end = text.find(">> ", start);
    end = end == std::string::npos ? text.size() : end + 3;
    parts.push_back(text.substr(start, end - start));
  }
  return parts;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The standard interview, answer by answer, in a fresh directory. (Plain TESTs, not a fixture:
// the Windows build lists the end-to-end tests by their TEST lines, and shows these skipped.)
struct Interview {
  Interview() : answers(Lines(StandardAnswers())), parts(ScreensBeforeEachAnswer(dir.path())) {}

  // Types the first `count` answers, each once its prompt shows; the screen must then hold
  // exactly the interview so far, each answer echoed after its prompt.
  void AnswerFirst(Terminal& terminal, size_t count, std::string* shown) {
    ASSERT_EQ(answers.size() + 1, parts.size()) << "one prompt for each answer";
    for (size_t i = 0; i < count; ++i) {
      *shown += parts[i];
      ASSERT_TRUE(terminal.WaitFor(*shown))
          << "answer " << i + 1 << " (" << answers[i] << "): the prompt did not show; the"
          << " screen holds:\n"
          << terminal.screen();
      terminal.Type(answers[i] + "\n");
      *shown += answers[i] + "\n";
    }
  }

  TempDir dir;
  std::vector<std::string> answers;
  std::vector<std::string> parts;
};

#define SKIP_WITHOUT_TERMINAL() \
  SKIP_FOR_WINDOWS_PROGRAM("a pseudo-terminal is POSIX's; under Wine the .exe has no console there")

TEST(AtATerminal, EachQuestionShowsBeforeItsAnswerIsTyped) {
  SKIP_WITHOUT_TERMINAL();
  Interview interview;
  Terminal terminal(interview.dir.path());
  std::string shown;
  interview.AnswerFirst(terminal, interview.answers.size(), &shown);
  if (::testing::Test::HasFatalFailure()) return;
  RunResult run = terminal.Finish();
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(shown + interview.parts.back(), run.out);
  EXPECT_EQ(13u + 12u, ListTree(interview.dir.path()).size());
}

// A state code typed longer than two characters is cut, as the question's rule has it, without a
// word at the question; the answers listed after the completion line show what was kept.
TEST(AtATerminal, ACutStateCodeShowsAfterTheCompletionLine) {
  SKIP_WITHOUT_TERMINAL();
  Interview interview;
  auto state_code = std::find(interview.answers.begin(), interview.answers.end(), "TX");
  ASSERT_NE(interview.answers.end(), state_code);
  *state_code = "Texas";
  Terminal terminal(interview.dir.path());
  std::string shown;
  interview.AnswerFirst(terminal, interview.answers.size(), &shown);
  if (::testing::Test::HasFatalFailure()) return;
  RunResult run = terminal.Finish();
  EXPECT_EQ(0, run.status);
  ASSERT_TRUE(run.out.starts_with(shown)) << run.out;
  const std::string after = run.out.substr(shown.size());
  const size_t complete = after.find("**** Configuration Complete ****");
  const size_t listed = after.find("Answers, as an answer file gives them:\n");
  ASSERT_NE(std::string::npos, complete) << after;
  ASSERT_NE(std::string::npos, listed) << after;
  EXPECT_LT(complete, listed);
  EXPECT_NE(std::string::npos, after.find("\nstate-code = Te\ncity = Dallas\n", listed)) << after;
  EXPECT_EQ(std::string::npos, after.find("Texas")) << after;
}

// Ctrl-C ends the run as an interrupt ends a program; Ctrl-D at a question ends the input.
// Either way nothing is written.
TEST(AtATerminal, CtrlCAndCtrlDEndTheRunWithNothingWritten) {
  SKIP_WITHOUT_TERMINAL();
  {
    Interview interview;
    Terminal terminal(interview.dir.path());
    std::string shown;
    interview.AnswerFirst(terminal, 3, &shown);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(terminal.WaitFor(shown + interview.parts[3])) << terminal.screen();
    terminal.Type("\x03");
    RunResult run = terminal.Finish();
    EXPECT_TRUE(run.signal == SIGINT || run.status == 128 + SIGINT)
        << "status " << run.status << ", signal " << run.signal;
    EXPECT_TRUE(ListTree(interview.dir.path()).empty());
  }
  {
    Interview interview;
    Terminal terminal(interview.dir.path());
    std::string shown;
    interview.AnswerFirst(terminal, 7, &shown);
    if (::testing::Test::HasFatalFailure()) return;
    shown += interview.parts[7];
    ASSERT_TRUE(terminal.WaitFor(shown)) << terminal.screen();
    terminal.Type("\x04");
    RunResult run = terminal.Finish();
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(shown +
                  "\nzarn-setup: input ended before the configuration was complete; nothing was "
                  "written\n",
              run.out);
    EXPECT_TRUE(ListTree(interview.dir.path()).empty());
  }
}

}  // namespace
