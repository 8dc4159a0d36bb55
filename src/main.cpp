#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "console/stdio_console.h"
#include "flow/command_line.h"
#include "flow/driver.h"
#include "flow/json_report.h"
#include "flow/load_answer_file.h"
#include "flow/reporting_console.h"
#include "platform/enter_directory.h"
#ifdef _WIN32
#include "platform/windows_platform.h"
using SystemPlatform = WindowsPlatform;
#else
#include "platform/posix_platform.h"
using SystemPlatform = PosixPlatform;
#endif

namespace {

constexpr size_t kMaxPathLength = 4096;

// The path a directory that does not exist yet would have: `dir` from the current directory.
std::string PathFromHere(Platform& platform, const std::string& dir) {
  const std::filesystem::path path(dir);
  std::string here;
  if (path.has_root_directory() || path.is_absolute() ||
      !platform.CurrentDir(&here, kMaxPathLength).ok() || here.empty()) {
    return dir;
  }
  return here.back() == Platform::kSeparator ? here + dir : here + Platform::kSeparator + dir;
}

int Run(Console& console, Platform& platform, const CommandLine& command_line, RunReport* report) {
  if (std::optional<int> status = AnswerWithoutInstalling(console, command_line)) return *status;

  // The answer file is read and checked first: from where the program was started, and so that
  // a faulty one leaves even the directory unmade.
  AnswerFile given;
  if (command_line.answersFile) {
    if (std::optional<int> status = LoadAnswerFile(console, *command_line.answersFile, &given)) {
      return *status;
    }
  }
  RunMode mode;
  mode.dry_run = command_line.dryRun;
  mode.diff = command_line.diff;
  if (command_line.directory) {
    // A dry run makes nothing, not even the directory: one that does not exist is planned whole.
    EnteredDirectory entered =
        EnterDirectory(*command_line.directory, command_line.dryRun ? MissingDirectories::kLeave
                                                                    : MissingDirectories::kMake);
    if (!entered.status.ok()) {
      console.PrintError("zarn-setup: " + entered.status.ToString() + "\n");
      return kExitIncomplete;
    }
    if (!entered.exists) mode.missing_dir = PathFromHere(platform, *command_line.directory);
  }
  InstallAnswers& answers = given.answers;  // The placeholder URLs, without an answer file.
  if (command_line.testServerUrl) answers.testServerUrl = *command_line.testServerUrl;
  if (command_line.partnerUrl) answers.partnerUrl = *command_line.partnerUrl;
  if (command_line.answersFile) {
    return RunSetupAnswered(console, platform, answers, given.taken, mode, report);
  }
  return RunSetup(console, platform, answers, mode, report);
}

}  // namespace

int main(int argc, char** argv) {
  // A run that ends before it writes anything leaves no directory that --directory made. Before
  // the platform, so that it goes after it, when no handle on the directory is held any more.
  RemovesEmptyDirectoriesMade remove_empty_directories_made;
  // First, so that the process is set up (signals, standard descriptors) before anything runs.
  SystemPlatform platform;
  StdioConsole console;
  // argc is 0 when the program is started with an empty argument vector.
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine command_line = ParseCommandLine(args);
  const bool json = command_line.json && (command_line.action == CommandLine::Action::kRun ||
                                          command_line.action == CommandLine::Action::kUsageError);
  if (!json) return Run(console, platform, command_line, nullptr);

  // The transcript is left out; the report says it all, once the run is over.
  ReportingConsole reporting(console);
  RunReport report;
  report.status = Run(reporting, platform, command_line, &report);
  report.errors = reporting.errors();
  console.Print(JsonReport(report));
  return report.status;
}
