#pragma once

#include "console/console.h"

/// Console on the process's standard streams.
class StdioConsole : public Console {
 public:
  void Print(std::string_view text) override;
  void PrintError(std::string_view text) override;
  int ReadByte() override;
};
