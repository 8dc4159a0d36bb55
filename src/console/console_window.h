#pragma once

#include <string_view>

#include "console/console.h"

/// How the program was started, as far as the window it shows in goes.
struct ConsoleStart {
  /// Standard input is the console itself, not a file, a pipe or the NUL device.
  bool input_is_console = false;
  /// The processes attached to the program's console, the program included; 0 without one.
  unsigned attached_processes = 0;
};

/// The last line of a run whose window would close with it.
extern const std::string_view kPressEnterToClose;

/// Whether the run ends by waiting for Enter: when the program is the only process of its
/// console (Explorer makes a console for a program it starts, which closes with it) and reads
/// from it. Never when started from a command prompt, a script or another program, which keep
/// the console open, nor with standard input redirected, where no one may be there to press it.
bool KeepsWindowOpen(const ConsoleStart& start);

/// When KeepsWindowOpen(start): shows kPressEnterToClose on standard error (standard output
/// holds only the run's own output) and reads `console` up to the end of a line or of the input.
void KeepWindowOpen(Console& console, const ConsoleStart& start);
