#include <optional>
#include <string_view>
#include <vector>

#include "console/stdio_console.h"
#include "flow/command_line.h"
#include "flow/driver.h"
#ifdef _WIN32
#include "platform/windows_interim_platform.h"
using SystemPlatform = InterimWindowsPlatform;
#else
#include "platform/posix_platform.h"
using SystemPlatform = PosixPlatform;
#endif

int main(int argc, char** argv) {
  StdioConsole console;
  // argc is 0 when the program is started with an empty argument vector.
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (std::optional<int> status = HandleArguments(console, args)) return *status;
  SystemPlatform platform;
  return RunSetup(console, platform);
}
