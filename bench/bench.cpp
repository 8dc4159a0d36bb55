// Times complete scripted runs of the program against the floor program, alternated, each in a
// fresh directory on the file system of the current directory, and prints the medians, their
// ratio and the program's peak memory.
//
//   zarn_bench PROGRAM FLOOR [RUNS]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kAnswers[] =
    "ACME01\n1\n203.0.113.5\n4080\n1\n192.168.1.20\n4080\n1\n192.168.1.20\n4081\n"
    "ACME01-Tovak\nACME01-Rararar\nTX\nDallas\nAcme\n";

struct Sample {
  double milliseconds;
  long peak_kilobytes;
};

// Runs `program` in the fresh directory `dir`, standard input from `input`, output discarded.
Sample Run(const std::string& program, const fs::path& dir, const fs::path& input) {
  fs::create_directory(dir);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input.c_str(), O_RDONLY);
    int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(null, 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed in %s\n", program.c_str(), dir.c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM FLOOR [RUNS]\n", argv[0]);
    return 64;
  }
  const std::string program = fs::absolute(argv[1]);
  const std::string floor = fs::absolute(argv[2]);
  const int runs = argc > 3 ? std::atoi(argv[3]) : 41;
  const fs::path scratch = fs::absolute("zarn-bench-scratch");
  fs::remove_all(scratch);
  fs::create_directory(scratch);
  const fs::path input = scratch / "answers";
  std::ofstream(input) << kAnswers;

  std::vector<double> program_times, floor_times;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    // Alternated, so that a change in the machine's load falls on both alike.
    Sample ours = Run(program, scratch / ("program-" + std::to_string(i)), input);
    Sample least = Run(floor, scratch / ("floor-" + std::to_string(i)), input);
    program_times.push_back(ours.milliseconds);
    floor_times.push_back(least.milliseconds);
    peak = std::max(peak, ours.peak_kilobytes);
  }
  fs::remove_all(scratch);
  const double ours = Median(program_times);
  const double least = Median(floor_times);
  std::printf(
      "runs: %d\nprogram median: %.3f ms\nfloor median: %.3f ms\nratio: %.3f\n"
      "program peak memory: %ld KiB\n",
      runs, ours, least, ours / least, peak);
  return 0;
}
