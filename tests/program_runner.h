#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs the built program as an operator would and captures what it did.

struct RunOptions {
  std::vector<std::string> args;
  std::string input;                      // Standard input, unless closed_input.
  bool closed_input = false;              // Start with standard input closed.
  std::optional<std::string> input_path;  // Open this path as standard input instead.
  /// Give the input through a non-blocking pipe, a few bytes at a time with pauses between.
  bool trickled_input = false;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored.
  std::optional<uid_t> user;              // Run as this user (needs root).
  /// Called on a thread of its own with the program's process id while it runs, to signal it.
  std::function<void(pid_t)> while_running;
};

struct RunResult {
  int status = -1;  // Exit status, or -1 when the program did not exit normally.
  int signal = 0;   // The signal that ended it, or 0.
  std::string out;
  std::string err;
};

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
