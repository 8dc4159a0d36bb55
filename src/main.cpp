#include <algorithm>
#include <filesystem>
#include <memory>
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
#include "interview/answer_file.h"
#include "model/answer_rules.h"
#include "platform/enter_directory.h"
#include "platform/system_platform.h"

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
  return joined + Platform::DisplayPath(std::string_view(dir));
}

// --show-answers and --check: nothing is made for a look, and a directory that does not exist
// holds no installation.
int LookAtInstallation(Console& console, Platform& platform, const CommandLine& command_line,
                       RunReport* report) {
  if (command_line.directory) {
    EnteredDirectory entered = EnterDirectory(*command_line.directory, MissingDirectories::kLeave);
    if (!entered.status.ok()) {
      SayFailed(console, entered.status);
      return kExitIncomplete;
    }
    if (!entered.exists) {
      if (report != nullptr) report->directory = PathFromHere(platform, *command_line.directory);
      console.PrintError("zarn-setup: no installation in '" +
                         ShownOnTerminal(*command_line.directory) + "': it does not exist\n");
      return kExitNoInstallation;
    }
  }
  if (command_line.action == CommandLine::Action::kCheck) {
    return CheckInstall(console, platform, command_line.diff, report,
                        CertificateCheck::Now(command_line.warnDays));
  }
  if (report != nullptr) {
    std::string here;
    if (platform.CurrentDir(&here, kMaxPathLength).ok()) report->directory = here;
  }
  return ShowAnswers(console, platform, report);
}

// --set: the answers it changes, held to the rules of an answer file's, each by its place among
// the --set options. The exit status when one is refused.
std::optional<int> ReadSetOptions(Console& console, const CommandLine& command_line,
                                  RunReport* report, AnswerFile* set) {
  *set = ReadSetAnswers(command_line.sets);
  std::string problems;
  for (const AnswerFileProblem& problem : set->problems) {
    problems += FormatProblem("--set", problem);
    // On the command line: neither file nor line.
    if (report != nullptr) {
      RunReport::Problem refused = ReportProblem(std::nullopt, problem);
      refused.line.reset();
      report->problems.push_back(std::move(refused));
    }
  }
  if (problems.empty()) return std::nullopt;
  console.PrintError(problems);
  return kExitDataError;
}

RunSettings SettingsOf(const CommandLine& command_line) {
  RunSettings settings;
  settings.dryRun = command_line.dryRun;
  settings.diff = command_line.diff;
  settings.applyCommand = command_line.applyCommand;
  settings.json = command_line.json;
  if (command_line.saveAnswers) {
    // Named from where the program was started, as the answer file is.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*command_line.saveAnswers, error);
    settings.saveAnswers = error ? *command_line.saveAnswers : absolute.string();
  }
  return settings;
}

// --directory: enters it, making it unless the run is a dry run, which makes nothing: one that
// does not exist is planned whole. The exit status when it cannot be had.
std::optional<int> EnterGivenDirectory(Console& console, Platform& platform,
                                       const CommandLine& command_line, RunSettings& settings) {
  if (!command_line.directory) return std::nullopt;
  EnteredDirectory entered =
      EnterDirectory(*command_line.directory, command_line.dryRun ? MissingDirectories::kLeave
                                                                  : MissingDirectories::kMake);
  if (!entered.status.ok()) {
    SayFailed(console, entered.status);
    return kExitIncomplete;
  }
  if (!entered.exists) settings.missingDir = PathFromHere(platform, *command_line.directory);
  return std::nullopt;
}

void MarkGiven(const AnswerField& field, RunSettings& settings) {
  if (std::find(settings.given.begin(), settings.given.end(), &field) == settings.given.end()) {
    settings.given.push_back(&field);
  }
}

// The answers of the run into `given`: the value options and --set over the answer file's; what
// none gives is read back from the installation, if there is one. Returns the "key = value"
// lines to print in place of the questions.
std::string MergeAnswers(const CommandLine& command_line, const AnswerFile& set, AnswerFile& given,
                         RunSettings& settings) {
  if (!command_line.sets.empty()) {
    // Over the answer file's, or, without one, over those the installation is read back to.
    settings.fromInstallation = !command_line.answersFile;
    settings.setFields = set.given;
    given.TakeOver(set);
  }
  InstallAnswers& answers = given.answers;
  settings.given = given.given;
  // The value options, checked as they were parsed; an empty value takes the answer back to its
  // placeholder.
  for (const auto& [key, value] : command_line.answerOptions) {
    const AnswerField& field = *FindAnswerField(key);
    TakeAnswer(field, value, answers);
    MarkGiven(field, settings);
  }
  return given.Taken();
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
            LoadAnswerFile(console, platform, *command_line.answersFile, &given, report)) {
      return *status;
    }
  }
  AnswerFile set;
  if (!command_line.sets.empty()) {
    if (std::optional<int> status = ReadSetOptions(console, command_line, report, &set)) {
      return *status;
    }
  }
  RunSettings settings = SettingsOf(command_line);
  if (std::optional<int> status = EnterGivenDirectory(console, platform, command_line, settings)) {
    return *status;
  }
  const std::string taken = MergeAnswers(command_line, set, given, settings);
  if (command_line.answersFile || !command_line.sets.empty()) {
    return RunSetupAnswered(console, platform, given.answers, taken, settings, report);
  }
  return RunSetup(console, platform, given.answers, settings, report);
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

// Runs what the command line asks for, with the transcript or, with --json, the report on
// standard output; returns the exit status.
int RunAndReport(StdioConsole& console, Platform& platform, const CommandLine& command_line) {
  const bool json = command_line.json && command_line.action != CommandLine::Action::kHelp &&
                    command_line.action != CommandLine::Action::kVersion;
  if (!json) {
    return WithOutputWritten(console, command_line, Run(console, platform, command_line, nullptr));
  }

  // The transcript is left out; the report says it all, once the run is over.
  ReportingConsole reporting(console);
  RunReport report;
  report.status = Run(reporting, platform, command_line, &report);
  if (command_line.refusedAnswer) {
    report.problems.push_back({std::nullopt, std::nullopt, command_line.refusedAnswer->key,
                               command_line.refusedAnswer->what});
  }
  report.errors = reporting.errors();
  console.Print(JsonReport(report));
  return WithOutputWritten(console, command_line, report.status);
}

}  // namespace

int main(int argc, char** argv) {
  // A run that ends before it writes anything leaves no directory that --directory made. Before
  // the platform, so that it goes after it, when no handle on the directory is held any more.
  RemovesEmptyDirectoriesMade remove_empty_directories_made;
  // First, so that the process is set up (signals, standard descriptors) before anything runs.
  const std::unique_ptr<Platform> platform = NewSystemPlatform();
  StdioConsole console;
  // argc is 0 when the program is started with an empty argument vector.
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine command_line = ParseCommandLine(args);
  const int status = RunAndReport(console, *platform, command_line);
  console.KeepWindowOpen();
  return status;
}
