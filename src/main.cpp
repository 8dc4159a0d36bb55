#include "flow/driver.h"
#include "flow/stdio_console.h"
#include "platform/posix_platform.h"

int main() {
  StdioConsole console;
  PosixPlatform platform;
  return RunSetup(console, platform);
}
