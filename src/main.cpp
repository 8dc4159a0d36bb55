#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/stdio_console.h"
#include "flow/check.h"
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

// The path a directory that does not exist yet would have: `dir` from the current directory.
std::string PathFromHere(Platform& platform, const std::string& dir) {
  const std::filesystem::path path(dir);
  std::string here;
  if (path.has_root_directory() || path.is_absolute() ||
      !platform.CurrentDir(&here, kMaxPathLength).ok() || here.empty()) {
    return dir;
  }
  std::string joined = here.back() == Platform::kSeparator ? here : here + Platform::kSeparator;
  // Shown as the system shows a path: on Windows "new/agent" is "new\agent".
  for (char c : dir) joined += c == '/' ? Platform::kSeparator : c;
  return joined;
}

// --show-answers and --check: nothing is made for a look, and a directory that does not exist
// holds no installation.
int LookAtInstallation(Console& console, Platform& platform, const CommandLine& command_line,
                       RunReport* report) {
  if (command_line.directory) {
    EnteredDirectory entered = EnterDirectory(*command_line.directory, MissingDirectories::kLeave);
    if (!entered.status.ok()) {
      console.PrintError("zarn-setup: " + entered.status.ToString() + "\n");
      return kExitIncomplete;
    }
    if (!entered.exists) {
      if (report != nullptr) report->directory = PathFromHere(platform, *command_line.directory);
      console.PrintError("zarn-setup: no installation in '" + *command_line.directory +
                         "': it does not exist\n");
      return kExitNoInstallation;
    }
  }
  if (command_line.action == CommandLine::Action::kCheck) {
    return CheckInstall(console, platform, command_line.diff, report);
  }
  if (report != nullptr) {
    std::string here;
    if (platform.CurrentDir(&here, kMaxPathLength).ok()) report->directory = here;
  }
  return ShowAnswers(console, platform, report);
}

int Run(Console& console, Platform& platform, const CommandLine& command_line, RunReport* report) {
  if (std::optional<int> status = AnswerWithoutInstalling(console, command_line)) return *status;
  if (command_line.action == CommandLine::Action::kShowAnswers ||
      command_line.action == CommandLine::Action::kCheck) {
    return LookAtInstallation(console, platform, command_line, report);
  }

  // The answer file is read and checked first: from where the program was started, and so that
  // a faulty one leaves even the directory unmade.
  AnswerFile given;
  if (command_line.answersFile) {
    if (std::optional<int> status =
            LoadAnswerFile(console, platform, *command_line.answersFile, &given)) {
      return *status;
    }
  }
  RunSettings settings;
  settings.dryRun = command_line.dryRun;
  settings.diff = command_line.diff;
  settings.json = command_line.json;
  if (command_line.saveAnswers) {
    // Named from where the program was started, as the answer file is.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*command_line.saveAnswers, error);
    settings.saveAnswers = error ? *command_line.saveAnswers : absolute.string();
  }
  if (command_line.directory) {
    // A dry run makes nothing, not even the directory: one that does not exist is planned whole.
    EnteredDirectory entered =
        EnterDirectory(*command_line.directory, command_line.dryRun ? MissingDirectories::kLeave
                                                                    : MissingDirectories::kMake);
    if (!entered.status.ok()) {
      console.PrintError("zarn-setup: " + entered.status.ToString() + "\n");
      return kExitIncomplete;
    }
    if (!entered.exists) settings.missingDir = PathFromHere(platform, *command_line.directory);
  }
  // The command line first, then the answer file; what neither gives is read back from the
  // installation, if there is one.
  InstallAnswers& answers = given.answers;
  auto in_file = [&given](std::string_view key) {
    return std::find(given.given.begin(), given.given.end(), key) != given.given.end();
  };
  settings.testServerUrlGiven = command_line.testServerUrl || in_file("test-server-url");
  settings.partnerUrlGiven = command_line.partnerUrl || in_file("partner-url");
  settings.partnerCertificateFileGiven =
      command_line.partnerCertificateFile || in_file("partner-certificate-file");
  if (command_line.testServerUrl) answers.testServerUrl = *command_line.testServerUrl;
  if (command_line.partnerUrl) answers.partnerUrl = *command_line.partnerUrl;
  if (command_line.partnerCertificateFile) {
    answers.partnerCertificateFile = *command_line.partnerCertificateFile;
  }
  if (command_line.answersFile) {
    return RunSetupAnswered(console, platform, answers, given.taken, settings, report);
  }
  return RunSetup(console, platform, answers, settings, report);
}

// The answer file that --show-answers prints is what it makes: an output that could not be
// written is a failure, as a file that could not be.
int WithOutputWritten(StdioConsole& console, const CommandLine& command_line, int status) {
  if (command_line.action != CommandLine::Action::kShowAnswers ||
      console.output_failure().empty()) {
    return status;
  }
  console.PrintError("zarn-setup: cannot write standard output: " + console.output_failure() +
                     "\n");
  return status == kExitDone ? kExitIncomplete : status;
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
  const bool json = command_line.json && command_line.action != CommandLine::Action::kHelp &&
                    command_line.action != CommandLine::Action::kVersion;
  if (!json) {
    return WithOutputWritten(console, command_line, Run(console, platform, command_line, nullptr));
  }

  // The transcript is left out; the report says it all, once the run is over.
  ReportingConsole reporting(console);
  RunReport report;
  report.status = Run(reporting, platform, command_line, &report);
  report.errors = reporting.errors();
  console.Print(JsonReport(report));
  return WithOutputWritten(console, command_line, report.status);
}
