#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/stdio_console.h"
#include "flow/command_line.h"
#include "flow/driver.h"
#include "flow/load_answer_file.h"
#include "platform/enter_directory.h"
#ifdef _WIN32
#include "platform/windows_platform.h"
using SystemPlatform = WindowsPlatform;
#else
#include "platform/posix_platform.h"
using SystemPlatform = PosixPlatform;
#endif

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
  if (std::optional<int> status = AnswerWithoutInstalling(console, command_line)) return *status;

  if (command_line.action == CommandLine::Action::kShowAnswers) {
    // Nothing is made for a look: a directory that does not exist holds no installation.
    if (command_line.directory) {
      EnteredDirectory entered =
          EnterDirectory(*command_line.directory, MissingDirectories::kLeave);
      if (!entered.status.ok()) {
        console.PrintError("zarn-setup: " + entered.status.ToString() + "\n");
        return kExitIncomplete;
      }
      if (!entered.exists) {
        console.PrintError("zarn-setup: no installation in '" + *command_line.directory +
                           "': it does not exist\n");
        return kExitNoInstallation;
      }
    }
    return ShowAnswers(console, platform);
  }

  // The answer file is read and checked first: from where the program was started, and so that
  // a faulty one leaves even the directory unmade.
  AnswerFile given;
  if (command_line.answersFile) {
    if (std::optional<int> status = LoadAnswerFile(console, *command_line.answersFile, &given)) {
      return *status;
    }
  }
  RunSettings settings;
  if (command_line.saveAnswers) {
    // Named from where the program was started, as the answer file is.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*command_line.saveAnswers, error);
    settings.saveAnswers = error ? *command_line.saveAnswers : absolute.string();
  }
  if (command_line.directory) {
    EnteredDirectory entered = EnterDirectory(*command_line.directory, MissingDirectories::kMake);
    if (!entered.status.ok()) {
      console.PrintError("zarn-setup: " + entered.status.ToString() + "\n");
      return kExitIncomplete;
    }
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
    return RunSetupAnswered(console, platform, answers, given.taken, settings);
  }
  return RunSetup(console, platform, answers, settings);
}
