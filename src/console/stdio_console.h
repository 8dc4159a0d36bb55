#pragma once

#include "console/console.h"

/// Console on the process's standard streams. On Windows the console speaks UTF-8, and Ctrl-Z
/// then Enter at the console ends the input as the end of a file does.
class StdioConsole : public Console {
 public:
  StdioConsole();
  ~StdioConsole() override;
  StdioConsole(const StdioConsole&) = delete;
  StdioConsole& operator=(const StdioConsole&) = delete;

  void Print(std::string_view text) override;
  void PrintError(std::string_view text) override;
  int ReadByte() override;
};
