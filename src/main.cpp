#include <optional>
#include <string_view>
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

  // The answer file is read and checked first: from where the program was started, and so that
  // a faulty one leaves even the directory unmade.
  AnswerFile given;
  if (command_line.answersFile) {
    if (std::optional<int> status = LoadAnswerFile(console, *command_line.answersFile, &given)) {
      return *status;
    }
  }
  if (command_line.directory) {
    EnteredDirectory entered = EnterDirectory(*command_line.directory, MissingDirectories::kMake);
    if (!entered.status.ok()) {
      console.PrintError("zarn-setup: " + entered.status.ToString() + "\n");
      return kExitIncomplete;
    }
  }
  InstallAnswers& answers = given.answers;  // The placeholder URLs, without an answer file.
  if (command_line.testServerUrl) answers.testServerUrl = *command_line.testServerUrl;
  if (command_line.partnerUrl) answers.partnerUrl = *command_line.partnerUrl;
  if (command_line.answersFile) return RunSetupAnswered(console, platform, answers, given.taken);
  return RunSetup(console, platform, answers);
}
