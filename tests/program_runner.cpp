/*
 * Runs the program under test in a child process and collects its output, exit status and ending
 * signal, beside the file helpers the tests share. ProgramCommand splits the configured command at
 * '|', and every Windows-aware helper decides by whether its last word ends in .exe. RunProgram
 * writes the input to a temporary file, forks, points the child's standard streams at that file or
 * a trickling pipe and at two output pipes, applies the POSIX options and execs. The parent drains
 * both pipes with poll until each ends, joins its helper threads, and only then reaps the child.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// mkstemp makes the unique name and creates the file; the descriptor is closed and the file is
// rewritten by path.
fs::path WriteTemp(const std::string& contents) {
  std::string name = (fs::temp_directory_path() / "zarn-io-XXXXXX").string();
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  WriteFile(name, contents);
  return name;
}

}  // namespace

std::vector<std::string> ProgramCommand() {
  std::vector<std::string> words;
  std::string command = ZARN_SETUP_COMMAND;
  // The loop runs while start is at most the size, so a trailing '|' yields a final empty word.
  // For "wine|prog.exe", end is 4 giving "wine", then start 5 and end 12 giving "prog.exe", and
  // start 13 stops the loop.
  for (size_t start = 0, end; start <= command.size(); start = end + 1) {
    end = command.find('|', start);
    if (end == std::string::npos) end = command.size();
    words.push_back(command.substr(start, end - start));
  }
  return words;
}

// The command is split again on each call; its last word is the program file.
bool ProgramIsWindows() { return ProgramCommand().back().ends_with(".exe"); }

std::string ProgramFile() { return ProgramCommand().back(); }

std::string ShownPath(const fs::path& path) {
  if (!ProgramIsWindows()) return path.string();
  // Wine's drive Z: is the root of the host's file system.
  std::string shown = "Z:" + fs::absolute(path).string();
  // For example, /tmp/x becomes Z:\tmp\x; a relative path is first made absolute against the
  // test's working directory.
  for (char& c : shown) c = c == '/' ? '\\' : c;
  return shown;
}

std::string ShownRelative(const std::string& path) {
  if (!ProgramIsWindows()) return path;
  std::string shown = path;
  for (char& c : shown) c = c == '/' ? '\\' : c;
  return shown;
}

std::string AsPrinted(const std::string& text) {
  if (!ProgramIsWindows()) return text;
  std::string printed;
  // Each LF becomes CR LF, so "a\nb" becomes "a\r\nb"; a CR already before an LF is kept, giving
  // CR CR LF.
  for (char c : text) printed += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return printed;
}

TempDir::TempDir() {
  std::string name = (fs::temp_directory_path() / "zarn-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the directory; path_ is set only when that
  // succeeds.
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may leave read-only directories behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Each directory is fixed when visited, before increment descends into it, so the walk can
    // enter directories that were unreadable. Symlinks are skipped so no target outside the tree
    // is changed, and owner_all is added rather than set.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  // Errors are collected in the error_code, so the destructor never throws.
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  // Binary mode keeps CR LF line ends byte for byte, which the comparisons with fixtures rely on.
  contents << in.rdbuf();
  return contents.str();
}

void WriteFile(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string ReadFixture(const std::string& name) {
  fs::path path = fs::path(ZARN_FIXTURES_DIR) / name;
  if (!fs::exists(path)) throw std::runtime_error("missing fixture " + path.string());
  return ReadFile(path);
}

std::vector<std::string> ListTree(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    // is_directory follows links, so the symlink check keeps a link to a directory listed without
    // "/"; the iterator does not descend into it.
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    entries.push_back(name);
  }
  // Sorted so the result does not depend on the order the file system returns entries in.
  std::sort(entries.begin(), entries.end());
  return entries;
}

RunResult RunProgram(const fs::path& cwd, const std::string& input) {
  RunOptions options;
  options.input = input;
  return RunProgram(cwd, options);
}

RunResult RunProgram(const fs::path& cwd, const RunOptions& options) {
  if (ProgramIsWindows() &&
      (options.file_size_limit || options.memory_limit || options.user || options.umask)) {
    throw std::logic_error("a file-size limit or another user needs the POSIX program");
  }
  fs::path in_path = WriteTemp(options.input);
  // The input file is given to that user so it can still be opened after setuid; -1 leaves its
  // group unchanged.
  if (options.user && chown(in_path.c_str(), *options.user, static_cast<gid_t>(-1)) != 0) {
    throw std::runtime_error("chown failed");
  }
  // Output goes through pipes, which a file-size limit does not touch. Closed on exec: a program
  // started meanwhile by another thread of the test must not hold this one's pipes open, or the
  // reading here would wait for that program's end too.
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  int trickle[2] = {-1, -1};
  if (options.trickled_input && pipe2(trickle, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened before chdir, so a relative input_path is taken from the test's working directory,
    // not from cwd.
    int in = open(options.input_path.value_or(in_path.string()).c_str(), O_RDONLY);
    if (options.trickled_input) {
      close(in);
      close(trickle[1]);
      in = trickle[0];
      // Non-blocking, so a read between chunks returns EAGAIN instead of waiting.
      fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
    }
    if (options.closed_input) {
      close(0);
    } else {
      dup2(in, 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // dup2 gives descriptors 0 to 2 without O_CLOEXEC, so they survive execv while these originals
    // are closed.
    for (int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // Exit status 126 reports a failed setup step in the child and 127 a failed execv; both reach
    // RunResult::status like any other exit.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // As from an interactive shell, whatever the test runner was started with: the signals the
    // tests send must reach the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM}) {
      signal(signal_number, SIG_DFL);
    }
    // The alarm survives execv, and SIGALRM's default action, restored just above, ends the
    // program; 0 sets no limit.
    alarm(options.time_limit_seconds);
    if (options.umask) umask(*options.umask);
    if (options.file_size_limit) {
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
      // program.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {*options.file_size_limit, *options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.memory_limit) {
      struct rlimit limit = {*options.memory_limit, *options.memory_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Groups and the gid are changed before setuid, which would take away the right to change
    // them; the uid doubles as the gid.
    if (options.user &&
        (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0)) {
      _exit(126);
    }
    std::vector<std::string> words = ProgramCommand();
    if (!options.program.empty()) words.back() = options.program.string();
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // execv does no PATH search, so the first word must be a path to the file.
    execv(argv[0], argv.data());
    _exit(127);
  }

  // The parent's write ends must be closed, or the reads below would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::thread trickler;
  if (options.trickled_input) {
    // The program may be killed before it has read everything; that must not end the tests.
    signal(SIGPIPE, SIG_IGN);
    close(trickle[0]);
    trickler = std::thread([fd = trickle[1], input = options.input] {
      // Seven bytes every 2 ms: a 20-byte input goes out as 7, 7 and 6 bytes.
      for (size_t at = 0; at < input.size(); at += 7) {
        usleep(2000);
        // A failed write, such as EPIPE once the program has ended, stops the trickle; closing the
        // write end gives the program end of file.
        if (write(fd, input.data() + at, std::min<size_t>(7, input.size() - at)) < 0) break;
      }
      close(fd);
    });
  }
  std::thread signaller;
  if (options.while_running) signaller = std::thread(options.while_running, pid);
  RunResult result;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    // No timeout here: how long a run may last rests on the child's alarm.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      // A read of 0 (end of file) or -1 closes that stream; poll reports a hang-up through revents
      // too, so it lands here.
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  if (signaller.joinable()) signaller.join();
  if (trickler.joinable()) trickler.join();
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // For example, a program ended by SIGALRM gives status -1 and signal 14 on Linux, while an exit
  // with code 2 gives 2 and 0.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  fs::remove(in_path);
  return result;
}
