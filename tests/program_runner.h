#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs the built program as an operator would and captures what it did. The program is this
// build's own, or the Windows .exe run under Wine: one set of cases serves both, and what only
// a POSIX system has (other users, file-size limits, signals) is skipped for the .exe.

struct RunOptions {
  std::filesystem::path program;  // Another copy of the program under test, when not empty.
  std::vector<std::string> args;
  std::string input;                      // Standard input, unless closed_input.
  bool closed_input = false;              // Start with standard input closed.
  std::optional<std::string> input_path;  // Open this path as standard input instead.
  /// Give the input through a non-blocking pipe, a few bytes at a time with pauses between.
  /// POSIX only.
  bool trickled_input = false;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored. POSIX only.
  std::optional<rlim_t> memory_limit;     // RLIMIT_AS in bytes. POSIX only.
  std::optional<uid_t> user;              // Run as this user (needs root). POSIX only.
  std::optional<mode_t> umask;            // Run with this umask. POSIX only.
  /// A run that lasts longer is ended (SIGALRM): one that waits for input forever fails the
  /// test instead of hanging it. POSIX only.
  unsigned time_limit_seconds = 30;
  /// Called on a thread of its own with the program's process id while it runs, to signal it.
  /// POSIX only.
  std::function<void(pid_t)> while_running;
};

struct RunResult {
  int status = -1;  // Exit status, or -1 when the program did not exit normally.
  int signal = 0;   // The signal that ended it, or 0.
  std::string out;
  std::string err;
};

/// The command that runs the program under test: the program, or for the Windows one the command
/// that runs it under Wine, then the .exe.
std::vector<std::string> ProgramCommand();
/// Whether the program under test is the Windows one.
bool ProgramIsWindows();
/// The program file under test (the .exe itself for the Windows program).
std::string ProgramFile();
/// `path` as the program shows it: on Windows with Wine's drive letter and backslashes.
std::string ShownPath(const std::filesystem::path& path);
/// `path`, relative and with "/" between its parts, as the program joins it in its messages: on
/// Windows with backslashes.
std::string ShownRelative(const std::string& path);
/// `text` as the program prints it: on Windows, standard output and error are text streams
/// whose line ends are CR LF.
std::string AsPrinted(const std::string& text);

/// Skips the test when the program under test is the Windows one.
#define SKIP_FOR_WINDOWS_PROGRAM(why) \
  if (ProgramIsWindows()) GTEST_SKIP() << "not on Windows: " << why

/// Runs the program with `cwd` as its working directory.
RunResult RunProgram(const std::filesystem::path& cwd, const RunOptions& options);
RunResult RunProgram(const std::filesystem::path& cwd, const std::string& input);

/// A fresh, empty directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& contents);
/// A committed fixture file, byte for byte.
std::string ReadFixture(const std::string& name);
/// Every path below `dir`, relative to it, sorted; directories end with "/".
std::vector<std::string> ListTree(const std::filesystem::path& dir);
