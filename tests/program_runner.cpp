#include "program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

fs::path WriteTemp(const std::string& contents) {
  std::string name = (fs::temp_directory_path() / "zarn-io-XXXXXX").string();
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  WriteFile(name, contents);
  return name;
}

}  // namespace

TempDir::TempDir() {
  std::string name = (fs::temp_directory_path() / "zarn-test-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may leave read-only directories behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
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
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    entries.push_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

RunResult RunProgram(const fs::path& cwd, const std::string& input) {
  RunOptions options;
  options.input = input;
  return RunProgram(cwd, options);
}

RunResult RunProgram(const fs::path& cwd, const RunOptions& options) {
  fs::path in_path = WriteTemp(options.input);
  fs::path out_path = WriteTemp("");
  fs::path err_path = WriteTemp("");
  if (options.user) {
    for (const fs::path& path : {in_path, out_path, err_path}) {
      if (chown(path.c_str(), *options.user, static_cast<gid_t>(-1)) != 0) {
        throw std::runtime_error("chown failed");
      }
    }
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY);
    int err = open(err_path.c_str(), O_WRONLY);
    if (options.closed_input) {
      close(0);
    } else {
      dup2(in, 0);
    }
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    alarm(30);  // A run that waits for input forever fails the test instead of hanging it.
    if (options.file_size_limit) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {*options.file_size_limit, *options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.user &&
        (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0)) {
      _exit(126);
    }
    std::vector<char*> argv;
    std::string program = ZARN_SETUP_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> args = options.args;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  RunResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  for (const fs::path& path : {in_path, out_path, err_path}) fs::remove(path);
  return result;
}
