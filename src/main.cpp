#include <optional>
#include <string_view>
#include <vector>

#include "console/stdio_console.h"
#include "flow/command_line.h"
#include "flow/driver.h"
#include "platform/enter_directory.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  StdioConsole console;
  // argc is 0 when the program is started with an empty argument vector.
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine command_line = ParseCommandLine(args);
  if (std::optional<int> status = AnswerWithoutInstalling(console, command_line)) return *status;
  if (command_line.directory) {
    Status entered = EnterDirectory(*command_line.directory);
    if (!entered.ok()) {
      console.PrintError("zarn-setup: " + entered.ToString() + "\n");
      return kExitIncomplete;
    }
  }
  InstallAnswers answers;
  if (command_line.testServerUrl) answers.testServerUrl = *command_line.testServerUrl;
  if (command_line.partnerUrl) answers.partnerUrl = *command_line.partnerUrl;
  PosixPlatform platform;
  return RunSetup(console, platform, answers);
}
